/*
 * Builds the text commands that change and inspect a running plant. A command that addresses a
 * signal parses its JSON request against the plant's own board list and only then calls the plant,
 * so a request that does not parse throws and leaves the plant as it was. The commands that change
 * something answer with an empty text, while the dump answers with a JSON document of the plant's
 * time and signal states.
 */
#include <memory>
#include <string>

#include <json/json.h>

#include "kxmbsim/plant/PlantModels.h"
#include "tarvel/system/Exception.h"

namespace kxmbsim {

namespace {

using plant::FaultKind;
using plant::Plant;
using plant::SignalState;
using plant::parseEvent;
using plant::parseSignal;
using plant::parseSignalFault;
using plant::parseSignalValue;

const char* kindText(FaultKind kind)
{
    // Without a default case a compiler can warn when a FaultKind is added but not named here. The
    // empty text after the switch covers a value outside the three.
    switch (kind) {
    case FaultKind::Delay: return "delay";
    case FaultKind::Stuck: return "stuck";
    case FaultKind::Missing: return "missing";
    }
    return "";
}

std::string compact(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

Json::Value stateJson(const SignalState& state)
{
    Json::Value out(Json::objectValue);
    out["board"] = toString(state.signal.board);
    out["table"] = state.signal.table;
    out["channel"] = state.signal.channel;
    out["name"] = state.name;
    // A signal without a value is written as null, so that a reader can tell it from one whose
    // value is 0.
    out["value"] = state.value ? Json::Value(*state.value) : Json::Value(Json::nullValue);
    out["valid"] = state.valid;
    Json::Value faults(Json::arrayValue);
    for (const auto& fault : state.faults) {
        Json::Value item(Json::objectValue);
        item["kind"] = kindText(fault.kind);
        if (fault.kind == FaultKind::Delay) {
            item["delayMs"] = Json::Int64(fault.delay.count());
        } else if (fault.kind == FaultKind::Stuck) {
            item["value"] = fault.value;
        }
        faults.append(item);
    }
    out["faults"] = faults;
    return out;
}

} // namespace

// Each handler holds its own shared pointer, so the plant lives at least as long as any of the
// commands.
std::vector<ControlCommand> plantCommands(std::shared_ptr<Plant> plant)
{
    return {
        {"plantSet", "board table channel value",
         [plant](const std::string& request) {
             const auto [signal, value] = parseSignalValue(request, plant->boards());
             plant->set(signal, value);
             return std::string();
         }},
        {"plantFault", "board table channel kind=delay|stuck|missing [value] [delayMs]",
         [plant](const std::string& request) {
             plant->addFault(parseSignalFault(request, plant->boards()));
             return std::string();
         }},
        {"plantClear", "[board table channel]",
         [plant](const std::string& request) {
             // Only the exact text {} clears every fault. Any other request must name board, table
             // and channel in full, so one with just a board throws instead of clearing more than
             // was meant.
             if (request == "{}") {
                 plant->clearFaults();
             } else {
                 plant->clearFaults(parseSignal(request, plant->boards()));
             }
             return std::string();
         }},
        {"plantEvent", "board table channel value atMs",
         [plant](const std::string& request) {
             plant->addEvent(parseEvent(request, plant->boards()));
             return std::string();
         }},
        {"plantDump", "",
         [plant](const std::string& request) {
             if (request != "{}") {
                 TARVEL_THROW(tarvel::system::LogicError, "plantDump takes no members");
             }
             Json::Value out(Json::objectValue);
             out["timeMs"] = Json::Int64(plant->sinceStart().count());
             Json::Value signals(Json::arrayValue);
             for (const auto& state : plant->dump()) {
                 signals.append(stateJson(state));
             }
             out["signals"] = signals;
             return compact(out);
         }},
    };
}

} // namespace kxmbsim

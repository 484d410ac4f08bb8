/*
 * Turns a code and its JSON parameters into the text of an entry. A creator asks textOf for its
 * own table, which finds the row, parses the parameters once and joins the rendered pieces. Error
 * and warning codes without a row of their own go on to the shared table, and a code found nowhere
 * ends as unknownEntryText. The functions after the creators offer the same pieces to callers that
 * hold the parameters as a string: they parse it and pass the result to the helpers at the top.
 */
#include <algorithm>
#include <iterator>
#include <optional>
#include <string>

#include <json/value.h>

#include "EntryTextTable.h"
#include "TarvelVop/converter/vtx/enums/InterlockModeConverter.h"
#include "TarvelVop/converter/vtx/enums/OperatingClassConverter.h"
#include "TarvelVop/converter/vtx/enums/OutputModeConverter.h"
#include "TarvelVop/converter/vtx/enums/SystemConfigRoleConverter.h"
#include "lgb/Params.h"
#include "lgb/TextCreator.h"
#include "tarvel/system/JsonUtility.h"

namespace lgb {

namespace {

using tarvel::vop::vtx::enums::LogbookEntryType;

// The pieces over parsed parameters. `p` is null for text that is not JSON,
// and a null value answers every field with null (0, false, "").

std::string moduleOnBus(const Json::Value& p)
{
    // Absent fields give 0, but a negative number or a string makes asUInt64 throw, and the
    // exception leaves the creator's create.
    return std::to_string(p["module"].asUInt64()) + " on bus " + std::to_string(p["bus"].asUInt64());
}

std::string forAmp(const Json::Value& p) { return "for amplifier " + moduleOnBus(p); }
std::string forPd(const Json::Value& p) { return "for power detector " + moduleOnBus(p); }
std::string forPab(const Json::Value& p) { return "for power supply " + moduleOnBus(p); }

std::string onOff(const Json::Value& p) { return p["on"].asBool() ? "on" : "off"; }

// Read as signed and raised by one for display: group 0 is shown as 1, and -1 as 0.
std::string groupNrExtern(const Json::Value& p) { return std::to_string(p["group"].asInt64() + 1); }

std::string reduced(LogbookEntryType type) { return type == LogbookEntryType::warning ? " reduced RF Power" : ""; }

std::string outOfRange(const std::string& s) { return s + " out of range"; }

std::string setting(const std::string& s) { return s.empty() ? "Setting" : "Setting " + s; }

const char* failedText = " failed";

std::string interlock(unsigned n, const Json::Value& p, bool opened)
{
    const auto mode = tarvel::vop::vtx::enums::InterlockModeConverter::fromJsonToVal(p["interlockMode"]);
    // A mode other than automatic is shown as interactive.
    const char* modeText = mode == tarvel::vop::vtx::enums::InterlockMode::automatic ? "automatic" : "interactive";
    return "Interlock " + std::to_string(n) + " (" + modeText + ") was " + (opened ? "opened" : "closed");
}

// `what` has to end with a blank: "Output Mode of " and path "A" give the start: Output Mode of
// RF-Path "A" changed to.
std::string pathChange(const char* what, const Json::Value& p, const std::string& newValue)
{
    return std::string(what) + "RF-Path \"" + p["path"].asString() + "\" changed to " + newValue;
}

std::string outputModeStr(const Json::Value& p)
{
    return params::OutputModeStr(tarvel::vop::vtx::enums::OutputModeConverter::fromJsonToVal(p["outputMode"]));
}

std::string operatingClassStr(const Json::Value& p)
{
    return params::OperatingClassStr(
        tarvel::vop::vtx::enums::OperatingClassConverter::fromJsonToVal(p["operatingClass"]));
}

std::string systemBus(const std::string& word, const Json::Value& p)
{
    return "Interrupted System Bus (X102) before " + word + " " + p["value"].asString();
}

std::string invalidConfig(const Json::Value& p)
{
    const auto role = tarvel::vop::vtx::enums::SystemConfigRoleConverter::fromJsonToVal(p["role"]);
    // A role other than device is shown as "unit".
    const char* word = role == tarvel::vop::vtx::enums::SystemConfigRole::device ? "device" : "unit";
    return std::string("Invalid configuration for ") + word + " " + std::to_string(p["nr"].asUInt64());
}

std::string fanText(const Json::Value& p)
{
    // One flag names both fans: true reports fan 1 as defective and fan 0 as ok, false the
    // reverse. An absent flag counts as false.
    const bool ok = p["ok"].asBool();
    return std::string("Detected defective fan ") + (ok ? "1" : "0") + " (with fan " + (ok ? "0" : "1") + " ok)";
}

// `p` holds the parameters of the whole entry, shared by all pieces of the row. `type` matters for
// the Reduced piece only.
std::string renderPiece(const texts::Piece& piece, const Json::Value& p, LogbookEntryType type)
{
    using texts::PieceKind;
    switch (piece.kind) {
    case PieceKind::None: return {};
    case PieceKind::Text: return piece.text;
    case PieceKind::ModuleOnBus: return moduleOnBus(p);
    case PieceKind::ForAmp: return forAmp(p);
    case PieceKind::ForPd: return forPd(p);
    case PieceKind::ForPab: return forPab(p);
    case PieceKind::FailedForAmp: return "failed " + forAmp(p);
    case PieceKind::FailedForPd: return "failed " + forPd(p);
    case PieceKind::FailedForPab: return "failed " + forPab(p);
    case PieceKind::OutOfRange: return outOfRange(piece.text);
    case PieceKind::Setting: return setting(piece.text);
    case PieceKind::Failed: return failedText;
    case PieceKind::OnOff: return onOff(p);
    case PieceKind::GroupNrExtern: return groupNrExtern(p);
    case PieceKind::Reduced: return reduced(type);
    case PieceKind::Value: return p["value"].asString();
    case PieceKind::TypeField: return p["type"].asString();
    case PieceKind::VersionField: return p["version"].asString();
    case PieceKind::PowerUnit: return p["watt"].asBool() ? "W" : "dBm";
    case PieceKind::OutputModeStr: return outputModeStr(p);
    case PieceKind::OperatingClassStr: return operatingClassStr(p);
    case PieceKind::InterlockOpened: return interlock(piece.number, p, true);
    case PieceKind::InterlockClosed: return interlock(piece.number, p, false);
    case PieceKind::OutputModeChange: return pathChange("Output Mode of ", p, outputModeStr(p));
    case PieceKind::OperatingClassChange: return pathChange("Operating Class of ", p, operatingClassStr(p));
    case PieceKind::SystemBus: return systemBus(piece.text, p);
    case PieceKind::InvalidConfig: return invalidConfig(p);
    case PieceKind::FanText: return fanText(p);
    }
    // Reached only with a value that has no case above; the piece then adds nothing.
    return {};
}

// The result points into the constant table, so it stays valid for the whole run. Null means that
// the table has no such number, which textOf passes on as an empty optional.
const texts::Row* findRow(texts::Table table, unsigned number)
{
    const auto row = std::find_if(std::begin(texts::entryTextTable), std::end(texts::entryTextTable),
                                  [&](const texts::Row& r) { return r.table == table && r.number == number; });
    return row == std::end(texts::entryTextTable) ? nullptr : row;
}

// Parses the parameters only for a number that has a text, so a number
// without one gives "unknown entry" whatever the parameters hold.
std::optional<std::string> textOf(texts::Table table, const code::Code& code, const std::string& params)
{
    const texts::Row* row = findRow(table, code.id());
    if (row == nullptr) {
        return std::nullopt;
    }
    const Json::Value p = tarvel::system::JsonUtility::toJsonValue(params);
    std::string text;
    // Visits all five slots. Error 267 with {"on":true} gives "Turning RF ", "on", " failed" and
    // two empty strings.
    for (const auto& piece : row->pieces) {
        text += renderPiece(piece, p, code.type());
    }
    return text;
}

Json::Value parsed(const std::string& p) { return tarvel::system::JsonUtility::toJsonValue(p); }

} // namespace

// Tries to create the text with empty parameters and compares the result, so it follows the same
// fallback as create: error 12 is contained through the shared table, info 12 is not.
bool BaseTextCreator::containsId(const code::Code& code) const
{
    try {
        return create(code, std::string()) != unknownEntryText;
    } catch (const std::exception&) {
        // An exception comes from parsing or rendering, and textOf starts those only after it has
        // found a row, so the code does have a text.
        return true;
    }
}

std::string ErrorTextCreator::create(const code::Code& code, const std::string& params) const
{
    auto text = textOf(texts::Table::Error, code, params);
    // The fallback depends on whether a row exists, not on its text: a row that renders as an
    // empty string is still the answer.
    return text ? std::move(*text) : ErrorWarningTexts().getText(code, params);
}

std::string WarningTextCreator::create(const code::Code& code, const std::string& params) const
{
    auto text = textOf(texts::Table::Warning, code, params);
    return text ? std::move(*text) : ErrorWarningTexts().getText(code, params);
}

std::string InfoTextCreator::create(const code::Code& code, const std::string& params) const
{
    return textOf(texts::Table::Info, code, params).value_or(unknownEntryText);
}

std::string ErrorWarningTexts::getText(const code::Code& code, const std::string& params) const
{
    // The code keeps its own type here, so a shared row can still render differently for an error
    // and a warning.
    return textOf(texts::Table::Shared, code, params).value_or(unknownEntryText);
}

namespace commontexts {

std::string ModuleOnBus(const std::string& p) { return moduleOnBus(parsed(p)); }
std::string ForAmp(const std::string& p) { return forAmp(parsed(p)); }
std::string ForPd(const std::string& p) { return forPd(parsed(p)); }
std::string ForPab(const std::string& p) { return forPab(parsed(p)); }
// Goes through the string version of ForAmp, which does the parsing.
std::string FailedForAmp(const std::string& p) { return "failed " + ForAmp(p); }
std::string FailedForPd(const std::string& p) { return "failed " + ForPd(p); }
std::string FailedForPab(const std::string& p) { return "failed " + ForPab(p); }
std::string OutOfR(const std::string& s) { return outOfRange(s); }
std::string Setting(const std::string& s) { return setting(s); }
std::string failed() { return failedText; }
std::string OnOff(const std::string& p) { return onOff(parsed(p)); }
std::string GroupNrExtern(const std::string& p) { return groupNrExtern(parsed(p)); }
std::string Reduced(LogbookEntryType type) { return reduced(type); }
std::string value(const std::string& p) { return parsed(p)["value"].asString(); }

} // namespace commontexts

// The call picks the overload that takes a Json::Value. Without parsed() it would match this
// function again and never return.
std::string interlock(unsigned n, const std::string& p, bool opened) { return interlock(n, parsed(p), opened); }

std::string outputMode(const std::string& p)
{
    // Parsed once and used twice, for the path and for the new mode.
    const Json::Value json = parsed(p);
    return pathChange("Output Mode of ", json, outputModeStr(json));
}

std::string operatingClass(const std::string& p)
{
    const Json::Value json = parsed(p);
    return pathChange("Operating Class of ", json, operatingClassStr(json));
}

std::string systemBusErrorMsg(const std::string& word, const std::string& p) { return systemBus(word, parsed(p)); }

std::string invalidConfig(const std::string& p) { return invalidConfig(parsed(p)); }

std::string getFanText(const std::string& p) { return fanText(parsed(p)); }

} // namespace lgb

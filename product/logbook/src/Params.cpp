/*
 * Turns typed values into JSON object texts for logbook parameters, and two enumerations into
 * display texts. The create functions assemble an object, mostly through single, withPath or
 * busModule, and pass it to text for serialising. OperatingClass and OutputMode reach JSON through
 * their converters, while InterlockMode and SystemConfigRole go through enumeratorName, which
 * throws for a value without a name. No state is shared between calls.
 */
#include "lgb/Params.h"

#include <json/value.h>

#include "TarvelVop/converter/vtx/enums/OperatingClassConverter.h"
#include "TarvelVop/converter/vtx/enums/OutputModeConverter.h"
#include "TarvelVop/detail/Enumeration.h"
#include "businesslogic/vtx/StringUtils.h"
#include "tarvel/system/Exception.h"
#include "tarvel/system/JsonUtility.h"

namespace lgb::params {

namespace {

using tarvel::system::JsonUtility;

// jsoncpp keeps members sorted by name, so the text lists them in that
// order whatever order they are set in.
std::string text(const Json::Value& object)
{
    return JsonUtility::toJsonString(object);
}

Json::Value object()
{
    return Json::Value(Json::objectValue);
}

// Returns the object and not its text, so that createBusModuleAndService can still add a member
// before serialising.
Json::Value busModule(unsigned bus, unsigned module)
{
    auto json = object();
    json["bus"] = Json::UInt64(bus);
    json["module"] = Json::UInt64(module);
    return json;
}

std::string single(const char* name, Json::Value value)
{
    auto json = object();
    json[name] = std::move(value);
    return text(json);
}

std::string withPath(const std::string& path, const char* name, Json::Value value)
{
    auto json = object();
    json["path"] = path;
    json[name] = std::move(value);
    return text(json);
}

// The enumerator's own name ("interactive", "device"); `what` names the
// parameter in the error of a value without one.
template <class Enum>
Json::Value enumeratorName(Enum value, const char* what)
{
    if (const auto name = tarvel::vop::detail::enumText(value)) {
        return std::string(*name);
    }
    // The message carries the number because there is no name to show: a nameless value 9 gives
    // "interlock mode 9 has no name".
    TARVEL_THROW(tarvel::system::LogicError,
                 std::string(what) + " " + std::to_string(static_cast<unsigned>(value)) + " has no name");
}

// Numbers of the display texts, through the product's one fixed-format
// conversion.
template <class Enum>
std::string number(Enum value)
{
    return businesslogic::vtx::toStringFixed<unsigned, 3, true>(static_cast<unsigned>(value));
}

} // namespace

std::string createOn(bool on)
{
    // The bool becomes a JSON boolean, so the member holds true or false and not 1 or 0.
    return single("on", on);
}

std::string createWatt(bool watt)
{
    return single("watt", watt);
}

std::string createGroup(int group)
{
    // Signed, unlike bus and module, so a negative group keeps its sign.
    return single("group", Json::Int64(group));
}

std::string createFans(bool ok)
{
    return single("ok", ok);
}

std::string createBusModule(unsigned bus, unsigned module)
{
    return text(busModule(bus, module));
}

std::string createVersion(const std::string& version)
{
    return single("version", version);
}

std::string createType(const std::string& type)
{
    return single("type", type);
}

std::string createValue(const std::string& value)
{
    return single("value", value);
}

std::string createService(const std::string& service)
{
    return single("service", service);
}

std::string createBusModuleAndService(unsigned bus, unsigned module, const std::string& service)
{
    // Bus 0, module 1 and the remark "cable checked" end up as three members of one flat object;
    // the remark is not nested.
    auto json = busModule(bus, module);
    json["service"] = service;
    return text(json);
}

std::string createValueAndService(const std::string& value, const std::string& service)
{
    auto json = object();
    json["value"] = value;
    json["service"] = service;
    return text(json);
}

std::string createOperatingClass(OperatingClass oc)
{
    return single("operatingClass", tarvel::vop::vtx::enums::OperatingClassConverter::fromValToJsonValue(oc));
}

std::string createPathAndOperatingClass(const std::string& path, OperatingClass oc)
{
    return withPath(path, "operatingClass", tarvel::vop::vtx::enums::OperatingClassConverter::fromValToJsonValue(oc));
}

std::string createOutputMode(OutputMode mode)
{
    return single("outputMode", tarvel::vop::vtx::enums::OutputModeConverter::fromValToJsonValue(mode));
}

std::string createPathAndOutputMode(const std::string& path, OutputMode mode)
{
    return withPath(path, "outputMode", tarvel::vop::vtx::enums::OutputModeConverter::fromValToJsonValue(mode));
}

std::string createInterlockMode(InterlockMode mode)
{
    // Throws for a mode without a name, so such a mode never gets into a parameter text.
    return single("interlockMode", enumeratorName(mode, "interlock mode"));
}

std::string createRoleWithNr(SystemConfigRole role, unsigned nr)
{
    auto json = object();
    // A role without a name throws here, before any text is produced.
    json["role"] = enumeratorName(role, "system configuration role");
    json["nr"] = Json::UInt64(nr);
    return text(json);
}

// Display text for people, separate from the JSON form that createOutputMode writes. A mode other
// than the two named ones falls back to its number instead of throwing, so showing an entry does
// not fail on an unexpected value.
std::string OutputModeStr(OutputMode mode)
{
    switch (mode) {
    case OutputMode::VSWR: return "High VSWR";
    case OutputMode::Power: return "High Power";
    default: return number(mode);
    }
}

std::string OperatingClassStr(OperatingClass oc)
{
    switch (oc) {
    case OperatingClass::AB: return "AB";
    case OperatingClass::A: return "A";
    // Same fallback as in OutputModeStr: the number is shown and nothing is thrown.
    default: return number(oc);
    }
}

} // namespace lgb::params

/*
 * Builds a table of complete node metadata texts, where a row names a definition, a node in it and
 * the JSON expected there. The builders nest from the inside out: schema constants, integer() and
 * enumeration() describe a value, arguments() joins such schemas into an argument object, and
 * function() or one of its short forms adds roles, result and time-out. Nodes that are read as
 * values go through serviceValue() or servicePlainValue() instead, which differ in member order
 * and blanks and so cannot be swapped. The table is filled during initialisation, so the constants
 * it uses stand above it and the included schema tables must be ready by then.
 */
#pragma once

// Node metadata texts of the interface definitions, written out by hand as
// consumers read them from the ".meta" keys, blanks included: the examples
// of the three forms and the texts the definitions give whole. Texts that
// embed a type's schema take it from GoldenStructureSchemas.h; nothing here
// comes from the package.

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "TarvelVop/test/GoldenEnumerationSchemas.h"
#include "TarvelVop/test/GoldenStructureSchemas.h"

namespace tarvel::vop::test {

namespace golden {

// The stamp of a logbook entry, as the producer interface's "add" carries it.
inline const std::string timestampSchema =
    R"({ "type": "object","properties" : {"sinceEpochInNs": {"minimum": 0, "multipleOf": 1, "type": "number"}, )"
    R"("sinceStartUpInNs": {"minimum": 0, "multipleOf": 1, "type": "number"}, "localTimeOffset": {"maxLength": 256, )"
    R"("type": "string"}},"required": ["sinceEpochInNs", "sinceStartUpInNs", "localTimeOffset"], "maxProperties" : 3})";

// Accepts only an empty object, because no property is named and additional ones are forbidden.
// arguments() with an empty list is no substitute: it would write an empty "required" list and
// "maxProperties" : 0, with other blanks.
inline const std::string noArgument = R"({"type": "object", "properties": {}, "additionalProperties": false})";

/// An enumeration's schema text from GoldenEnumerationSchemas.h.
inline std::string enumeration(std::string_view name)
{
    // A linear search for the exact name, qualifier included: "vtx::enums::OutputMode" is looked
    // up, not "OutputMode". If a name stood in two rows, the first would be taken.
    const auto row = std::find_if(std::begin(goldenEnumerationSchemas), std::end(goldenEnumerationSchemas),
                                  [&](const GoldenText& golden) { return golden.name == name; });
    // This has to come before the row is read, since the end position refers to no element.
    if (row == std::end(goldenEnumerationSchemas)) {
        // The table below calls this while it is being initialised, and an exception leaving a
        // namespace-scope initialiser ends in std::terminate. A misspelt name therefore stops the
        // program instead of leaving a row with a wrong text. The name is turned into a
        // std::string first so that it can be joined to the literal.
        throw std::invalid_argument("no golden enumeration " + std::string(name));
    }
    // Hands out a string of its own, which the callers can pass on as a schema to arguments() or
    // serviceValue().
    return std::string(row->text);
}

/// "integer a..b" of the board tables.
inline std::string integer(int minimum, int maximum)
{
    // The parameters come as minimum, maximum, but the text names the maximum first. integer(0,
    // 1023) gives {"maximum": 1023, "minimum": 0, "multipleOf": 1, "type": "number"}; the
    // "multipleOf" of 1 is what limits the JSON number to whole values. The order of the two
    // bounds is not checked, so swapped arguments would give a range that no value meets.
    return R"({"maximum": )" + std::to_string(maximum) + R"(, "minimum": )" + std::to_string(minimum) +
           R"(, "multipleOf": 1, "type": "number"})";
}

// Whole numbers from 0 up with no maximum, which integer() cannot express because it writes both
// bounds. AcbIn's potiPs0 is read with this schema, while the setter of the same name in AcbOut is
// limited to 0 to 1023.
inline const std::string unsignedNumber = R"({"minimum": 0, "multipleOf": 1, "type": "number"})";
// Serves both as the schema of a parameter or value and as a result type; serviceFunction() puts
// it in as the result.
inline const std::string boolean = R"({"type": "boolean"})";
// Spelled out as text because std::to_string would write 31.75 as 31.750000. The range is
// symmetric about 0 and the step is 0.01, so -31.75 and 0.25 are valid and 0.005 is not.
inline const std::string gain = R"({"maximum": 31.75, "minimum": -31.75, "multipleOf": 0.01, "type": "number"})";

/// An argument object: keys in order, all required, as many properties as keys.
inline std::string arguments(std::initializer_list<std::pair<std::string, std::string>> members)
{
    // Both lists grow in the same pass, so the required names always stand in the order of the
    // properties.
    std::string properties, required;
    // The entries are only read by reference here; the list's array lives until the caller's full
    // expression ends, so temporary strings built in the call are still valid.
    for (const auto& [key, schema] : members) {
        // The first entry gets only an opening quote, later ones a comma, a blank and a quote, so
        // no comma is left over at either end. The test has to look at the string before this
        // entry is added. The parentheses are needed because + binds tighter than the conditional
        // operator. Key and schema go in as they are, without escaping.
        properties += (properties.empty() ? "\"" : ", \"") + key + "\": " + schema;
        // The same separator rule, with the name alone. For transNr and value this list ends as
        // "transNr", "value", while the properties carry a schema after each name.
        required += (required.empty() ? "\"" : ", \"") + key + "\"";
    }
    // As every key is required and the maximum equals the number of keys, an argument with an
    // extra key is too large and one with a key missing is incomplete. Two entries give
    // "maxProperties" : 2. A key listed twice would be written and counted twice, as the entries
    // are not compared.
    return R"({ "type": "object","properties" : {)" + properties + R"(},"required": [)" + required +
           R"(], "maxProperties" : )" + std::to_string(members.size()) + "}";
}

/// Form 3 with the same role list for reading and writing.
inline std::string function(const std::string& roles, const std::string& argument, const std::string& result,
                            int timeoutMs)
{
    // The roles are set between the brackets unchanged, so the caller supplies the quotes and, for
    // several roles, the commas. Argument and result must be complete schemas; the brace before
    // "timeoutInMs" closes "functionNodeType". The blanks before some colons and before the last
    // brace are part of the text: a time-out of 10000 ends it with "timeoutInMs" : 10000 and then
    // a blank and the brace.
    return R"({"permissions" : {"read": [)" + roles + R"(], "write": [)" + roles +
           R"(]}, "functionNodeType": {"argumentType": )" + argument + R"(,"resultType": )" + result +
           R"(}, "timeoutInMs" : )" + std::to_string(timeoutMs) + " }";
}

// Short form for board functions that service may call and that answer with a boolean. The
// time-out is in milliseconds and stays at 2000 unless a row gives its own, as the
// AmpTypePlateUserAdjustSet rows do with 1000.
inline std::string serviceFunction(const std::string& argument, int timeoutMs = 2000)
{
    // The raw literal keeps the quotes around the role name, so function() writes ["service"] for
    // both reading and writing. Without them the list would not be valid JSON.
    return function(R"("service")", argument, boolean, timeoutMs);
}

/// A setter of one value of an enumeration.
inline std::string enumerationSetter(const std::string& roles, std::string_view type, const std::string& result,
                                     int timeoutMs)
{
    // The parameter is fixed as "value", so enumerations passed under another key, such as "poti"
    // or "dac", go through arguments() directly. The type name is resolved by enumeration(), which
    // throws for a name it does not find. The double braces make a list holding one pair.
    return function(roles, arguments({{"value", enumeration(type)}}), result, timeoutMs);
}

// A board value: read by service alone, never written, never stored; the
// typed form put together from the two pieces the node lists name.
inline std::string serviceValue(const std::string& schema)
{
    // Here "permissions" comes last and a blank stands before the first colon. The rows use this
    // form for enumerations, arrays and objects. The schema is inserted unchanged, so it has to be
    // a complete JSON object.
    return R"({"accessNodeType" : )" + schema +
           R"(, "readOnly": true, "store": false, "permissions": {"read": ["service"], "write": []}})";
}

// Counterpart of serviceValue() for plain strings, numbers and booleans. As JSON the two carry the
// same members with the same values, but the texts differ, so a node whose schema changes from a
// number to an object also needs the other builder.
inline std::string servicePlainValue(const std::string& schema)
{
    // No blank before the first colon, and "permissions" moves ahead of "readOnly" and "store".
    // For potiPs0 the text begins {"accessNodeType": {"minimum": 0, "multipleOf": 1, "type":
    // "number"}, "permissions": and goes on with the role lists.
    return R"({"accessNodeType": )" + schema +
           R"(, "permissions": {"read": ["service"], "write": []}, "readOnly": true, "store": false})";
}

// Laid out like servicePlainValue() with a boolean, but the reading role is reader, so that
// builder cannot produce it. The "error" rows of several boards and AcbIn's "intComError" share
// this text, and a change here alters them together.
inline const std::string boardError =
    R"({"accessNodeType": {"type": "boolean"}, "permissions": {"read": ["reader"], "write": []}, "readOnly": true, "store": false})";

// The power-detector pieces, as the detector's node list spells them.
inline const std::string cal =
    R"({ "type": "object","properties" : {"slope": {"maximum": 9999.999, "minimum": -9999.999, "multipleOf": 0.001, "type": "number"}, )"
    R"("dBm": {"maximum": 9999.999, "minimum": -9999.999, "multipleOf": 0.001, "type": "number"}, )"
    R"("mVolt": {"maximum": 9999.999, "minimum": -9999.999, "multipleOf": 0.001, "type": "number"}},)"
    R"("required": ["slope", "dBm", "mVolt"], "maxProperties" : 3})";
// Seven plain numbers without bounds or step. The names stand in the same order in the properties
// and in the required list, and the final count has to match them, so adding or removing a voltage
// means changing three places.
inline const std::string fgPdVoltage =
    R"({ "type": "object","properties" : {"detHeater": {"type": "number"}, "detVddMon": {"type": "number"}, )"
    R"("p6VPermMon": {"type": "number"}, "m6VPermMon": {"type": "number"}, "p3v5FiltMon": {"type": "number"}, )"
    R"("p5VFiltMon": {"type": "number"}, "detVRegFMon": {"type": "number"}},)"
    R"("required": ["detHeater", "detVddMon", "p6VPermMon", "m6VPermMon", "p3v5FiltMon", "p5VFiltMon", "detVRegFMon"], "maxProperties" : 7})";
// A finished fragment, its own closing brace included, but without braces around the whole, so it
// is only usable inside an object such as the one pdFunction() writes. It spells the same empty
// argument as noArgument and is shared by "calStore" and "initTypePlates".
inline const std::string noArgumentBoolean =
    R"("functionNodeType": {"argumentType": {"type": "object", "properties": {}, "additionalProperties": false},"resultType": {"type": "boolean"}})";
// Takes one argument named "value" with the calibration schema, so cal must be defined above it.
// After the schema, the first brace closes the properties, the one after the count closes the
// argument, and the last two close the result type and "functionNodeType". The forward and
// reflected setters of both detector generations use it.
inline const std::string calSet = R"("functionNodeType": {"argumentType": { "type": "object","properties" : {"value": )" +
                                  cal + R"(},"required": ["value"], "maxProperties" : 1},"resultType": {"type": "boolean"}})";

// Takes a ready fragment, where serviceFunction() takes the argument alone and adds the boolean
// result itself. Both yield the same layout: with noArgumentBoolean and the default time-out, the
// text equals that of serviceFunction() called with noArgument.
inline std::string pdFunction(const std::string& fragment, int timeoutMs = 2000)
{
    // Supplies what the fragment lacks: the outer braces and the commas on both sides. A fragment
    // that brought its own outer brace or a trailing comma would break the JSON. With 5000, as for
    // "initTypePlates", the text ends in "timeoutInMs" : 5000, a blank and the brace.
    return R"({"permissions" : {"read": ["service"], "write": ["service"]}, )" + fragment + R"(, "timeoutInMs" : )" +
           std::to_string(timeoutMs) + " }";
}

// The innermost level of Hardware's "pabs" row. That row wraps it in an array of exactly 3 entries
// and that one in an array of exactly 2, so a valid value always holds 2 times 3, or 6, of these
// objects. The type names are written in place, not fetched through enumeration().
inline const std::string presentPab =
    R"({ "type": "object","properties" : {"present": {"type": "boolean"}, "type": )"
    R"({"enum" : ["undefined", "lambda", "lambda4Hu", "meanwell4Hu", "rsp20005Hu"]}},"required": ["present", "type"], "maxProperties" : 2})";

} // namespace golden

/// One node of one definition (below tarvel::vop) and its metadata text.
struct GoldenNodeText
{
    // A view is enough here because the rows pass string literals, which last for the whole run. A
    // row built from a temporary string would leave the view dangling.
    std::string_view definition;
    // Not unique by itself: "potiPs0" stands under both AcbIn and AcbOut, and "storeConf" under
    // two definitions with different time-outs. A row is identified by definition and node
    // together.
    std::string_view node;
    // Owns its text, unlike the two views, since many rows join it at run time from temporary
    // strings that are gone once the row has been built.
    std::string metadata;
};

// The array takes its length from its rows, so a new one needs no count. Reading a row from the
// inside shows its text: for AcbOut's "fanSpeed", integer(0, 255) gives the number schema,
// arguments() names it "value" and requires it, and serviceFunction() adds the service role, the
// boolean result and 2000 ms. Rows given as whole literals bypass the builders, so a change to a
// builder does not reach them. Pab's "gpios" uses escaped quotes in ordinary literals, which yield
// the same characters as a raw literal would.
inline const GoldenNodeText goldenNodeTexts[] = {
    // Form 1, a plain value.
    {"vtx::business::SystemStates", "hwCfgValid",
     R"({"accessNodeType": {"type": "boolean"}, "permissions": {"read": ["reader"], "write": []}, "readOnly": true, "store": false})"},
    {"vtx::business::SystemMaster", "selectedRfPathGroup",
     R"({"accessNodeType": {"maximum": 31, "minimum": 0, "multipleOf": 1, "type": "number"}, "permissions": {"read": ["reader"], "write": []}, "readOnly": true, "store": true})"},
    {"common::typeplate::Ident", "manufacturer",
     R"({"accessNodeType": {"maxLength": 256, "type": "string"}, "permissions": {"read": ["reader"], "write": []}, "readOnly": true, "store": false})"},
    // Form 2, an enumeration with its schema in place.
    {"vtx::business::SystemMaster", "state",
     R"({"accessNodeType" : {"enum" : ["okay", "warning", "fault"]}, "readOnly": true, "store": false, "permissions": {"read": ["reader"], "write": []}})"},
    // Form 2 with "eeprom stored" last: the limit blocks, both role lists empty.
    {"vtx::business::Limits", "block0",
     R"({"accessNodeType" : )" + golden::limits +
         R"(, "readOnly": true, "store": false, "permissions": {"read": [], "write": []}, "description": "eeprom stored"})"},
    {"vtx::business::Limits", "block1",
     R"({"accessNodeType" : )" + golden::limits +
         R"(, "readOnly": true, "store": false, "permissions": {"read": [], "write": []}, "description": "eeprom stored"})"},
    // Form 1 with "eeprom stored" inside the schema.
    {"vtx::business::Unit", "nameOfType",
     R"({"accessNodeType": {"description": "eeprom stored", "maxLength": 23, "type": "string"}, "permissions": {"read": ["reader", "service"], "write": ["service"]}, "readOnly": false, "store": false})"},
    {"vtx::business::DeviceMaster", "nameOfType",
     R"({"accessNodeType": {"description": "eeprom stored", "maxLength": 11, "type": "string"}, "permissions": {"read": ["reader", "service"], "write": ["service"]}, "readOnly": false, "store": false})"},
    // Form 3.
    {"vtx::business::SystemMaster", "setRfOn",
     R"({"permissions" : {"read": ["operator"], "write": ["operator"]}, "functionNodeType": {"argumentType": { "type": "object","properties" : {"value": {"type": "boolean"}},"required": ["value"], "maxProperties" : 1},"resultType": {"type": "null"}}, "timeoutInMs" : 30000 })"},
    {"vtx::business::SystemMaster", "biasCurrCalExecute",
     R"({"permissions" : {"read": ["expert"], "write": ["expert"]}, "functionNodeType": {"argumentType": )" +
         golden::noArgument + R"(,"resultType": {"type": "boolean"}}, "timeoutInMs" : 200000 })"},
    {"vtx::business::SystemMaster", "startSelfTest",
     R"({"permissions" : {"read": ["operator"], "write": ["operator"]}, "functionNodeType": {"argumentType": )" +
         golden::noArgument + R"(,"resultType": {"type": "null"}}, "timeoutInMs" : 2000 })"},
    {"vtx::unit::operatingSystem", "setReboot",
     R"({"permissions" : {"read": [], "write": []}, "functionNodeType": {"argumentType": )" + golden::noArgument +
         R"(,"resultType": {"type": "null"}}, "timeoutInMs" : 5000 })"},
    {"vtx::logbook::Producer", "add",
     R"({"permissions" : {"read": ["reader"], "write": []}, "functionNodeType": {"argumentType": { "type": "object","properties" : {"entry": )"
     R"({ "type": "object","properties" : {"value": )" +
         golden::logbookEntry + R"(, "timestamp": )" + golden::timestampSchema +
         R"(},"required": ["value", "timestamp"], "maxProperties" : 2}},"required": ["entry"], "maxProperties" : 1},"resultType": {"type": "null"}}, "timeoutInMs" : 5000 })"},
    // The logbook's readers: the change pulse no one writes, the signed
    // positions, the entry lists, the operator's clear, the stored setting.
    {"vtx::logbook::Consumer", "updated",
     R"({"accessNodeType": {"type": "boolean"}, "permissions": {"read": ["reader"], "write": []}, "readOnly": true, "store": false})"},
    {"vtx::logbook::Consumer", "fetch",
     golden::function(R"("reader")",
                      golden::arguments({{"from", R"({"multipleOf": 1, "type": "number"})"},
                                         {"until", R"({"multipleOf": 1, "type": "number"})"}}),
                      R"({"type": "array","items": )" + golden::stampedEntry + "}", 10000)},
    {"vtx::logbook::Consumer", "fetchAll",
     golden::function(R"("reader")", golden::noArgument, R"({"type": "array","items": )" + golden::stampedEntry + "}",
                      10000)},
    {"vtx::logbook::Consumer", "clear", golden::function(R"("operator")", golden::noArgument, R"({"type": "null"})", 5000)},
    {"vtx::logbook::conf", "useBrowserTimezone",
     R"({"accessNodeType": {"type": "boolean"}, "permissions": {"read": ["reader"], "write": ["reader"]}, "readOnly": false, "store": true})"},
    // The RF path: the two nominal-power rows exactly as decided, the
    // persistent user name, the gain setter, setters of an enumeration with
    // and without result, the long storing call.
    {"vtx::business::DeviceRfPath", "nomPowerWattWithoutHighPowerOption",
     R"({"accessNodeType": {"description": "eeprom stored", "maximum": 160000, "minimum": 0, "multipleOf": 1, "type": "number"}, "permissions": {"read": ["reader", "service"], "write": ["service"]}, "readOnly": false, "store": false})"},
    {"vtx::business::DeviceRfPath", "nomPowerWattWithHighPowerOption",
     R"({"accessNodeType": {"description": "eeprom stored", "maximum": 160000, "minimum": 0, "multipleOf": 1, "type": "number"}, "permissions": {"read": ["reader", "service"], "write": ["service"]}, "readOnly": false, "store": false})"},
    {"vtx::business::DeviceRfPath", "nameFactory",
     R"({"accessNodeType": {"description": "eeprom stored", "maxLength": 256, "type": "string"}, "permissions": {"read": ["reader", "service"], "write": ["service"]}, "readOnly": false, "store": false})"},
    {"vtx::business::DeviceRfPath", "name",
     R"({"accessNodeType": {"maxLength": 256, "type": "string"}, "permissions": {"read": ["reader", "expert"], "write": ["expert"]}, "readOnly": false, "store": true})"},
    {"vtx::business::DeviceRfPath", "userGainMin",
     R"({"accessNodeType": {"description": "eeprom stored", "type": "number"}, "permissions": {"read": ["reader"], "write": []}, "readOnly": true, "store": false})"},
    {"vtx::business::DeviceRfPath", "nomPower",
     R"({"accessNodeType" : )" + golden::power +
         R"(, "readOnly": true, "store": false, "permissions": {"read": ["reader"], "write": []}})"},
    {"vtx::business::DeviceRfPath", "userGainSet",
     golden::function(R"("operator")", golden::arguments({{"value", golden::gain}}), golden::boolean, 10000)},
    {"vtx::business::DeviceRfPath", "outputModePreset1Set",
     golden::enumerationSetter(R"("expert")", "vtx::enums::OutputMode", R"({"type": "null"})", 2000)},
    {"vtx::business::DeviceRfPath", "operatingClassSet",
     golden::enumerationSetter(R"("operator")", "vtx::enums::OperatingClass", golden::boolean, 10000)},
    {"vtx::business::DeviceRfPath", "storeConf",
     golden::function(R"("service")", golden::noArgument, golden::boolean, 300000)},
    // The path group: the list of path numbers in the tail form, the gain
    // setter's short time-out, the short storing call.
    {"vtx::business::DeviceRfPathGroup", "rfPaths",
     R"({"accessNodeType" : {"type": "array","items": {"maximum": 31, "minimum": 0, "multipleOf": 1, "type": "number"}}, "readOnly": false, "store": false, "permissions": {"read": ["reader", "systemConfigurator"], "write": ["systemConfigurator"]}, "description": "eeprom stored"})"},
    {"vtx::business::DeviceRfPathGroup", "userGain",
     golden::function(R"("operator")", golden::arguments({{"value", golden::gain}}), golden::boolean, 2000)},
    {"vtx::business::DeviceRfPathGroup", "outputMode",
     golden::enumerationSetter(R"("operator")", "vtx::enums::OutputMode", golden::boolean, 10000)},
    {"vtx::business::DeviceRfPathGroup", "storeConf",
     golden::function(R"("service")", golden::noArgument, golden::boolean, 2000)},
    // The control board: a poti value without upper bound and its setter of
    // the same name, the one node reader may read, the other setters.
    {"vtx::hwdriver::AcbIn", "uBlazeVersion", golden::servicePlainValue(R"({"maxLength": 256, "type": "string"})")},
    {"vtx::hwdriver::AcbIn", "potiPs0", golden::servicePlainValue(golden::unsignedNumber)},
    {"vtx::hwdriver::AcbIn", "intComError", golden::boardError},
    {"vtx::hwdriver::AcbIn", "temperature", golden::serviceValue(golden::acbxTemperature)},
    {"vtx::hwdriver::AcbOut", "potiPs0",
     golden::serviceFunction(golden::arguments({{"value", golden::integer(0, 1023)}}))},
    {"vtx::hwdriver::AcbOut", "fanSpeed", golden::serviceFunction(golden::arguments({{"value", golden::integer(0, 255)}}))},
    {"vtx::hwdriver::AcbOut", "shutdown",
     golden::serviceFunction(golden::arguments({{"value", golden::integer(0, 65535)}}))},
    {"vtx::hwdriver::AcbOut", "boardResetPl", golden::serviceFunction(golden::arguments({{"value", golden::boolean}}))},
    // The hardware inventory, inner level first; the switch ports.
    {"vtx::hwdriver::Hardware", "pds", golden::serviceValue(golden::arrayPresentPds)},
    {"vtx::hwdriver::Hardware", "pabs",
     golden::serviceValue(R"({"type": "array","items": {"type": "array","items": )" + golden::presentPab +
                          R"(,"minItems": 3,"maxItems": 3},"minItems": 2,"maxItems": 2})")},
    {"vtx::hwdriver::SwitchPorts", "switch1SigPos2", golden::servicePlainValue(golden::boolean)},
    {"vtx::hwdriver::SwitchPorts", "setSwitch0SetPosE1",
     golden::serviceFunction(golden::arguments({{"value", golden::boolean}}))},
    // The main amplifier of the old generation.
    {"vtx::hwdriver::cde::AmpMain", "type", golden::serviceValue(golden::enumeration("vtx::enums::AmpType"))},
    {"vtx::hwdriver::cde::AmpMain", "biasCurrents", golden::serviceValue(golden::uintArray8)},
    {"vtx::hwdriver::cde::AmpMain", "biasCurrentsPreDrv", golden::servicePlainValue(R"({"type": "number"})")},
    {"vtx::hwdriver::cde::AmpMain", "error", golden::boardError},
    {"vtx::hwdriver::cde::AmpMain", "opStateSet",
     golden::serviceFunction(golden::arguments({{"value", golden::enumeration("vtx::enums::OpStateAmpOut")}}))},
    {"vtx::hwdriver::cde::AmpMain", "biasCurrentSet",
     golden::serviceFunction(golden::arguments({{"transNr", golden::integer(0, 7)}, {"value", golden::integer(0, 19999)}}))},
    {"vtx::hwdriver::cde::AmpMain", "biasCurrentDrvSet",
     golden::serviceFunction(golden::arguments({{"transNr", golden::integer(0, 1)}, {"value", golden::integer(0, 2000)}}))},
    {"vtx::hwdriver::cde::AmpMain", "potiEepSet",
     golden::serviceFunction(golden::arguments({{"poti", R"({"enum" : ["thrCntrl", "currDrain", "currGate", "voltPreDrv"]})"},
                                                {"value", golden::integer(0, 1023)}}))},
    {"vtx::hwdriver::cde::AmpMain", "gpioSet",
     golden::serviceFunction(golden::arguments(
         {{"gpio", R"({"enum" : ["vdd1Off", "vdd2Off", "onOffP6V", "onOffM6V"]})"}, {"value", golden::boolean}}))},
    {"vtx::hwdriver::cde::AmpMain", "dacSet",
     golden::serviceFunction(golden::arguments(
         {{"dac", R"({"enum" : ["vGateTrans0", "vGateTrans1", "vGateTrans2", "vGateTrans3", "vGateTrans4", )"
                  R"("vGateTrans5", "vGateTrans6", "vGateTrans7", "vGateDrv0", "vGateDrv1"]})"},
          {"value", golden::integer(0, 4095)}}))},
    // The preamplifier of the old generation, its calibration and its user
    // adjustment values.
    {"vtx::hwdriver::cde::AmpPre", "voltages", golden::serviceValue(golden::cdePreAmpVoltage)},
    {"vtx::hwdriver::cde::AmpPre", "rfInDet", golden::serviceValue(golden::preAmpRfInDet)},
    {"vtx::hwdriver::cde::AmpPre", "gainSet", golden::serviceFunction(golden::arguments({{"value", golden::gain}}))},
    {"vtx::hwdriver::cde::AmpPre", "potiSet",
     golden::serviceFunction(
         golden::arguments({{"poti", R"({"enum" : ["thrCntrl"]})"}, {"value", golden::integer(0, 1023)}}))},
    {"vtx::hwdriver::cde::AmpPre", "thrPwrInDbmSet",
     golden::serviceFunction(golden::arguments({{"value", golden::unsignedNumber}}))},
    {"vtx::hwdriver::cde::AmpPre", "rfAttSet", golden::serviceFunction(golden::arguments({{"value", golden::integer(0, 127)}}))},
    {"vtx::hwdriver::cde::AmpPre", "dacSet",
     golden::serviceFunction(golden::arguments(
         {{"dac", R"({"enum" : ["thrPwrIn", "thrPwrLim", "detBias", "vAttCtrl"]})"}, {"value", golden::integer(0, 4095)}}))},
    {"vtx::hwdriver::cde::AmpPreCal", "rfIn", golden::serviceValue(golden::calRfIn)},
    {"vtx::hwdriver::cde::AmpPreCal", "rfAttFor0dBGain", golden::servicePlainValue(golden::unsignedNumber)},
    {"vtx::hwdriver::cde::AmpPreCal", "detBias", golden::servicePlainValue(golden::unsignedNumber)},
    {"vtx::hwdriver::cde::AmpPreCal", "rfInSet", golden::serviceFunction(golden::arguments({{"value", golden::calRfIn}}))},
    {"vtx::hwdriver::cde::AmpPreCal", "detBiasSet",
     golden::serviceFunction(golden::arguments({{"value", golden::integer(0, 4095)}}))},
    {"vtx::hwdriver::cde::AmpPreCal", "store", golden::serviceFunction(golden::noArgument)},
    {"vtx::hwdriver::AmpTypePlateUserAdjust", "detSensitivity",
     golden::servicePlainValue(R"({"multipleOf": 0.1, "type": "number"})")},
    {"vtx::hwdriver::AmpTypePlateUserAdjust", "oscLevel",
     golden::serviceValue(R"({"type": "array","items": {"multipleOf": 0.1, "type": "number"},"minItems": 8,"maxItems": 8})")},
    {"vtx::hwdriver::AmpTypePlateUserAdjustSet", "detBias",
     golden::serviceFunction(golden::arguments({{"value", golden::unsignedNumber}}), 1000)},
    {"vtx::hwdriver::AmpTypePlateUserAdjustSet", "gainSplitterSection",
     golden::serviceFunction(golden::arguments({{"value", R"({"type": "number"})"}}), 1000)},
    // The amplifier boards of the new generation.
    {"vtx::hwdriver::fg::AmpMain", "biasCurrentSet",
     golden::serviceFunction(golden::arguments({{"transNr", golden::integer(0, 5)}, {"value", golden::integer(0, 8000)}}))},
    {"vtx::hwdriver::fg::AmpMain", "biasCurrentDrvSet",
     golden::serviceFunction(
         golden::arguments({{"trans", R"({"enum" : ["drv", "preDrv"]})"}, {"value", golden::integer(0, 8000)}}))},
    {"vtx::hwdriver::fg::AmpMain", "gpioSet",
     golden::serviceFunction(
         golden::arguments({{"gpio", R"({"enum" : ["vdd1Off", "vPreOn", "zeroGate"]})"}, {"value", golden::boolean}}))},
    {"vtx::hwdriver::fg::AmpMain", "dacSet",
     golden::serviceFunction(golden::arguments(
         {{"dac", R"({"enum" : ["vGateTrans0", "vGateTrans1", "vGateTrans2", "vGateTrans3", "vGateTrans4", )"
                  R"("vGateTrans5", "vGateDrv", "vGatePreDrv", "iDMaxOffset", "tempTest"]})"},
          {"value", golden::integer(0, 4095)}}))},
    {"vtx::hwdriver::fg::AmpPre", "gain", golden::servicePlainValue(R"({"multipleOf": 0.01, "type": "number"})")},
    {"vtx::hwdriver::fg::AmpPre", "gpioSet",
     golden::serviceFunction(golden::arguments(
         {{"gpio", R"({"enum" : ["preGateOffReq", "vddOffReq", "leAdrf5720", "attD0", "attD1", "attD2", "attD3", )"
                   R"("attD4", "attD5", "preTempSw", "preVgFailTest"]})"},
          {"value", golden::boolean}}))},
    {"vtx::hwdriver::fg::AmpPre", "potiSet",
     golden::serviceFunction(golden::arguments(
         {{"poti", R"({"enum" : ["vGateCha3024", "vGateHmc998", "vGateHmc994", "scalePwrInC"]})"},
          {"value", golden::integer(0, 1023)}}))},
    {"vtx::hwdriver::fg::AmpPreCal", "gain0dB", golden::servicePlainValue(R"({"type": "number"})")},
    {"vtx::hwdriver::fg::AmpPreCal", "gain0dBSet",
     golden::serviceFunction(golden::arguments({{"value", R"({"maximum": 30.5, "minimum": -1.5, "type": "number"})"}}))},
    {"vtx::hwdriver::fg::AmpPreAssemblyCal", "set",
     golden::serviceFunction(golden::arguments(
         {{"valueName", R"({"enum" : ["vGateCha3024", "vGateHmc998", "vGateHmc994", "scalePwrInC", "odrRef", )"
                        R"("tempRef", "vRef"]})"},
          {"value", golden::integer(0, 4095)}}))},
    {"vtx::hwdriver::fg::AmpPreAssemblyCal", "store", golden::serviceFunction(golden::noArgument, 5000)},
    // The power detector of the new generation: its whole node list.
    {"vtx::hwdriver::fg::Pd", "type",
     golden::serviceValue(R"({"enum" : ["undefined", "cdeInternal", "cdeCombiner", "fg"]})")},
    {"vtx::hwdriver::fg::Pd", "calFwd", golden::serviceValue(golden::cal)},
    {"vtx::hwdriver::fg::Pd", "calRfl", golden::serviceValue(golden::cal)},
    {"vtx::hwdriver::fg::Pd", "potis",
     golden::serviceValue(R"({ "type": "object","properties" : {"vlPwrC": {"minimum": 0, "multipleOf": 1, "type": "number"}, )"
                          R"("reflPwrC": {"minimum": 0, "multipleOf": 1, "type": "number"}},"required": ["vlPwrC", "reflPwrC"], "maxProperties" : 2})")},
    {"vtx::hwdriver::fg::Pd", "temp",
     golden::serviceValue(R"({ "type": "object","properties" : {"detOven": {"type": "number"}},"required": ["detOven"], "maxProperties" : 1})")},
    {"vtx::hwdriver::fg::Pd", "voltages", golden::serviceValue(golden::fgPdVoltage)},
    {"vtx::hwdriver::fg::Pd", "probes", golden::serviceValue(golden::pdProbes)},
    {"vtx::hwdriver::fg::Pd", "error", golden::boardError},
    {"vtx::hwdriver::fg::Pd", "calFwdSet", golden::pdFunction(golden::calSet)},
    {"vtx::hwdriver::fg::Pd", "calRflSet", golden::pdFunction(golden::calSet)},
    {"vtx::hwdriver::fg::Pd", "calStore", golden::pdFunction(golden::noArgumentBoolean)},
    {"vtx::hwdriver::fg::Pd", "initTypePlates", golden::pdFunction(golden::noArgumentBoolean, 5000)},
    {"vtx::hwdriver::fg::Pd", "potiSet",
     golden::pdFunction(R"("functionNodeType": {"argumentType": { "type": "object","properties" : {"poti": )"
                        R"({"enum" : ["vlPwrC", "reflPwrC"]})"
                        R"(, "value": {"maximum": 1023, "minimum": 0, "multipleOf": 1, "type": "number"}},"required": ["poti", "value"], "maxProperties" : 2},"resultType": {"type": "boolean"}})")},
    {"vtx::hwdriver::fg::Pd", "gpioSet",
     golden::pdFunction(R"("functionNodeType": {"argumentType": { "type": "object","properties" : {"gpio": )"
                        R"({"enum" : ["tempSwMp", "potiReset", "fpgaIsMaster"]})"
                        R"(, "value": {"type": "boolean"}},"required": ["gpio", "value"], "maxProperties" : 2},"resultType": {"type": "boolean"}})")},
    // The power detector of the old generation: a plain temperature, its own
    // poti setter.
    {"vtx::hwdriver::cde::Pd", "temp", golden::servicePlainValue(R"({"multipleOf": 0.1, "type": "number"})")},
    {"vtx::hwdriver::cde::Pd", "calFwdSet", golden::pdFunction(golden::calSet)},
    {"vtx::hwdriver::cde::Pd", "initTypePlates", golden::pdFunction(golden::noArgumentBoolean, 5000)},
    {"vtx::hwdriver::cde::Pd", "potiSet",
     golden::serviceFunction(golden::arguments(
         {{"poti", R"({"enum" : ["rflOffset", "fwdOffset"]})"}, {"value", golden::integer(0, 1023)}}))},
    // The power-supply board, its status lines spelled as escaped text.
    {"vtx::hwdriver::Pab", "gpios",
     "{\"accessNodeType\" : { \"type\": \"object\",\"properties\" : {\"acOk\": {\"type\": \"boolean\"}, "
     "\"powerGood\": {\"type\": \"boolean\"}},\"required\": [\"acOk\", \"powerGood\"], \"maxProperties\" : 2}, "
     "\"readOnly\": true, \"store\": false, \"permissions\": {\"read\": [\"service\"], \"write\": []}}"},
    {"vtx::hwdriver::Pab", "error", golden::boardError},
    {"vtx::hwdriver::Pab", "drainSwOn", golden::serviceFunction(golden::arguments({{"value", golden::boolean}}))},
};

} // namespace tarvel::vop::test

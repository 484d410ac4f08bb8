/*
 * Assembles JSON metadata texts from constant fragments, many of which are not valid JSON alone
 * because they open braces that a later fragment closes. array and unitConnection yield value
 * schemas; the functions named after nodes wrap such schemas into a complete text. For a function
 * node the order is fixed: permissions, function type with its schemas, timeout. No state is kept,
 * and each call returns a new string.
 */
#pragma once

// The node metadata of the type plate service's own interfaces, assembled
// from fixed pieces with no other character between them. Consumers compare
// the texts byte for byte, and the pieces differ in their blanks (`{"accessNodeType": `
// for plain values, `{"accessNodeType" : ` for lists): never build them
// through a JSON writer.

#include <string>
#include <string_view>

namespace tarvel::vop::vtx::typeplate::metadata {

namespace piece {

// A complete text that needs no other fragment.
inline constexpr std::string_view text256 =
    R"({"accessNodeType": {"maxLength": 256, "type": "string"}, "permissions": {"read": ["reader"], "write": []}, "readOnly": true, "store": false})";
// Also complete. Its number range is 0 to 999999999, and "service" may write it.
inline constexpr std::string_view order =
    R"({"accessNodeType": {"maximum": 999999999, "minimum": 0, "multipleOf": 1, "type": "number"}, "permissions": {"read": ["reader", "service"], "write": ["service"]}, "readOnly": false, "store": false})";
// Opens the outer object, which eepromTail closes after the value schema.
inline constexpr std::string_view valueHead = R"({"accessNodeType" : )";
inline constexpr std::string_view eepromTail =
    R"(, "readOnly": true, "store": false, "permissions": {"read": ["reader"], "write": []}, "description": "stored in eeprom"})";
// Leaves its object open; array supplies the closing brace.
inline constexpr std::string_view arrayHead = R"({"type": "array","items": )";
// Closes the inner permissions object but not the outer one, and ends in a comma and a blank so
// that the function type can follow directly.
inline constexpr std::string_view noPermissions = R"({"permissions" : {"read": [], "write": []}, )";
inline constexpr std::string_view optionPermissions =
    R"({"permissions" : {"read": ["reader", "service"], "write": ["service"]}, )";
// Ends with the brace that closes the outer object, so it has to be the last fragment.
inline constexpr std::string_view timeout5000 = R"(, "timeoutInMs" : 5000 })";
// Stops right after the resultType key. A result schema must follow, then close to end
// functionNodeType.
inline constexpr std::string_view voidArguments =
    R"("functionNodeType": {"argumentType": {"type": "object", "properties": {}, "additionalProperties": false},"resultType": )";
inline constexpr std::string_view unitConnectionHead =
    R"({ "type": "object","properties" : {"serialNumber": {"maxLength": 6, "type": "string"}, "ipAddress": {"maxLength": 45, "type": "string"}, "hostname": {"maxLength": 40, "type": "string"}, "generation": )";
inline constexpr std::string_view generationEnum = R"({"enum" : ["Unknown", "VTA520", "VTx930"]})";
// Its first brace ends the properties opened in unitConnectionHead. The limit of 4 matches the
// four required names, so a new property changes head, list and limit together.
inline constexpr std::string_view unitConnectionTail =
    R"(},"required": ["serialNumber", "ipAddress", "hostname", "generation"], "maxProperties" : 4})";
inline constexpr std::string_view deviceConfig =
    R"({ "type": "object","properties" : {"enabled": {"type": "boolean"}, "noOfRfPaths": {"maximum": 32, "minimum": 1, "multipleOf": 1, "type": "number"}, "noOfRfPathGroups": {"maximum": 32, "minimum": 1, "multipleOf": 1, "type": "number"}},"required": ["enabled", "noOfRfPaths", "noOfRfPathGroups"], "maxProperties" : 3})";
// Equal lower and upper limits fix the length at 32 entries.
inline constexpr std::string_view addresses =
    R"({"type": "array","items": {"minimum": 0, "multipleOf": 1, "type": "number"},"minItems": 32,"maxItems": 32})";
inline constexpr std::string_view hwOption =
    R"({ "type": "object","properties" : {"optionNr": {"minimum": 0, "multipleOf": 1, "type": "number"}, "partNr": {"maxLength": 256, "type": "string"}, "partName": {"maxLength": 256, "type": "string"}, "date": {"maxLength": 256, "type": "string"}},"required": ["optionNr", "partNr", "partName", "date"], "maxProperties" : 4})";
inline constexpr std::string_view close = "}";

// Leaves three objects open: functionNodeType, argumentType and properties. storeTail closes all
// three, so no separate close follows as it does for the getters.
inline constexpr std::string_view storeHead =
    R"("functionNodeType": {"argumentType": { "type": "object","properties" : {"unitConnections": )";
inline constexpr std::string_view storeDeviceConnections = R"(, "deviceConnections": )";
inline constexpr std::string_view storeDeviceConfs = R"(, "deviceConfs": )";
inline constexpr std::string_view storeAddresses = R"(, "vta520Addrs": )";
inline constexpr std::string_view storeTail =
    R"(},"required": ["unitConnections", "deviceConnections", "deviceConfs", "vta520Addrs"], "maxProperties" : 4},"resultType": {"type": "boolean"}})";

inline constexpr std::string_view addHead =
    R"("functionNodeType": {"argumentType": { "type": "object","properties" : {"value": )";
inline constexpr std::string_view valueArgumentTail =
    R"(},"required": ["value"], "maxProperties" : 1},"resultType": {"type": "boolean"}})";
// Already contains the schema of its value, so valueArgumentTail follows at once, whereas addHead
// still needs one in between.
inline constexpr std::string_view removeHead =
    R"("functionNodeType": {"argumentType": { "type": "object","properties" : {"value": {"minimum": 0, "multipleOf": 1, "type": "number"})";

} // namespace piece

/// Concatenates the pieces.
inline std::string join(std::initializer_list<std::string_view> pieces)
{
    // The views may point into temporary strings, such as the result of array, which live until
    // the end of the caller's full expression. The characters are therefore copied here, and no
    // view is kept.
    std::string text;
    for (const auto piece : pieces) {
        text += piece;
    }
    return text;
}

/// ARRAY(x): ARRAY-HEAD, x, "}".
inline std::string array(std::string_view items)
{
    // For the items {"type": "string"} the result is {"type": "array","items": {"type":
    // "string"}}.
    return join({piece::arrayHead, items, piece::close});
}

inline std::string unitConnection()
{
    return join({piece::unitConnectionHead, piece::generationEnum, piece::unitConnectionTail});
}

inline std::string text256()
{
    return std::string(piece::text256);
}

inline std::string orderNumber()
{
    return std::string(piece::order);
}

/// getUnitConnections and getDeviceConnections.
inline std::string getConnections()
{
    return join(
        {piece::noPermissions, piece::voidArguments, array(unitConnection()), piece::close, piece::timeout5000});
}

inline std::string getDeviceConfigs()
{
    return join(
        {piece::noPermissions, piece::voidArguments, array(piece::deviceConfig), piece::close, piece::timeout5000});
}

inline std::string getVta520Addrs()
{
    // The addresses fragment is an array schema already, so it is not wrapped in array.
    return join({piece::noPermissions, piece::voidArguments, piece::addresses, piece::close, piece::timeout5000});
}

inline std::string storeSystemConfig()
{
    // Both connection lists have the same schema, so it is built once. The named string keeps the
    // two views into it valid during the join.
    const std::string connections = array(unitConnection());
    return join({piece::noPermissions, piece::storeHead, connections, piece::storeDeviceConnections, connections,
                 piece::storeDeviceConfs, array(piece::deviceConfig), piece::storeAddresses, piece::addresses,
                 piece::storeTail, piece::timeout5000});
}

inline std::string options()
{
    return join({piece::valueHead, array(piece::hwOption), piece::eepromTail});
}

inline std::string addOption()
{
    return join(
        {piece::optionPermissions, piece::addHead, piece::hwOption, piece::valueArgumentTail, piece::timeout5000});
}

inline std::string removeOption()
{
    return join({piece::optionPermissions, piece::removeHead, piece::valueArgumentTail, piece::timeout5000});
}

} // namespace tarvel::vop::vtx::typeplate::metadata

#pragma once

// Node metadata texts, assembled from fixed fragments. Consumers and tools
// compare them character for character, so the three forms keep their own
// spacing: `{"accessNodeType": ` for plain values, `{"accessNodeType" : `
// for enumerations, structures and arrays, `{"permissions" : {` for
// functions. Never build them through a JSON writer.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tarvel::vop::detail::metadata {

using Roles = std::initializer_list<std::string_view>;

inline constexpr std::string_view reader = "reader";
inline constexpr std::string_view operatorRole = "operator";
inline constexpr std::string_view expert = "expert";
inline constexpr std::string_view service = "service";
inline constexpr std::string_view systemConfigurator = "systemConfigurator";

inline constexpr std::string_view plainHead = R"({"accessNodeType": )";
inline constexpr std::string_view plainPermissions = R"(, "permissions": {"read": )";
inline constexpr std::string_view writeRoles = R"(, "write": )";
inline constexpr std::string_view plainReadOnly = R"(}, "readOnly": )";
inline constexpr std::string_view store = R"(, "store": )";

inline constexpr std::string_view typedHead = R"({"accessNodeType" : )";
inline constexpr std::string_view typedReadOnly = R"(, "readOnly": )";
inline constexpr std::string_view typedPermissions = R"(, "permissions": {"read": )";
inline constexpr std::string_view eepromDescription = R"(, "description": "eeprom stored")";

inline constexpr std::string_view functionHead = R"({"permissions" : {"read": )";
inline constexpr std::string_view functionPermissionsEnd = "}, ";
inline constexpr std::string_view timeoutHead = R"(, "timeoutInMs" : )";
inline constexpr std::string_view timeoutTail = " }";

inline constexpr std::string_view close = "}";

/// `["reader", "service"]`; `[]` for none.
inline std::string roles(Roles names)
{
    std::string text = "[";
    bool first = true;
    for (const auto name : names) {
        if (!first) {
            text += ", ";
        }
        first = false;
        text += '"';
        text += name;
        text += '"';
    }
    text += ']';
    return text;
}

inline std::string_view flag(bool value)
{
    return value ? "true" : "false";
}

/// A value of a plain type (boolean, number, text):
/// `{"accessNodeType": SCHEMA, "permissions": {"read": R, "write": W}, "readOnly": B, "store": B}`.
inline std::string plainValue(std::string_view schema, Roles read, Roles write, bool readOnly, bool stored)
{
    std::string text(plainHead);
    text += schema;
    text += plainPermissions;
    text += roles(read);
    text += writeRoles;
    text += roles(write);
    text += plainReadOnly;
    text += flag(readOnly);
    text += store;
    text += flag(stored);
    text += close;
    return text;
}

/// A value of an enumeration, structure or array type:
/// `{"accessNodeType" : SCHEMA, "readOnly": B, "store": B, "permissions": {"read": R, "write": W}}`,
/// with `, "description": "eeprom stored"` before the last brace for a value
/// kept in an EEPROM.
inline std::string typedValue(std::string_view schema, Roles read, Roles write, bool readOnly, bool stored,
                              bool eepromStored = false)
{
    std::string text(typedHead);
    text += schema;
    text += typedReadOnly;
    text += flag(readOnly);
    text += store;
    text += flag(stored);
    text += typedPermissions;
    text += roles(read);
    text += writeRoles;
    text += roles(write);
    text += close;
    if (eepromStored) {
        text += eepromDescription;
    }
    text += close;
    return text;
}

/// A function: `{"permissions" : {"read": R, "write": W}, ` + the function
/// type fragment + `, "timeoutInMs" : N }`.
inline std::string function(Roles read, Roles write, std::string_view functionType, std::uint64_t timeoutInMs)
{
    std::string text(functionHead);
    text += roles(read);
    text += writeRoles;
    text += roles(write);
    text += functionPermissionsEnd;
    text += functionType;
    text += timeoutHead;
    text += std::to_string(timeoutInMs);
    text += timeoutTail;
    return text;
}

} // namespace tarvel::vop::detail::metadata

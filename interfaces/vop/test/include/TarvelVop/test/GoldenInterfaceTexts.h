#pragma once

// Node metadata texts of the interface definitions, written out by hand as
// consumers read them from the ".meta" keys, blanks included: the examples
// of the three forms and the texts the definitions give whole. Texts that
// embed a type's schema take it from GoldenStructureSchemas.h; nothing here
// comes from the package.

#include <string>
#include <string_view>

#include "TarvelVop/test/GoldenStructureSchemas.h"

namespace tarvel::vop::test {

namespace golden {

// The stamp of a logbook entry, as the producer interface's "add" carries it.
inline const std::string timestampSchema =
    R"({ "type": "object","properties" : {"sinceEpochInNs": {"minimum": 0, "multipleOf": 1, "type": "number"}, )"
    R"("sinceStartUpInNs": {"minimum": 0, "multipleOf": 1, "type": "number"}, "localTimeOffset": {"maxLength": 256, )"
    R"("type": "string"}},"required": ["sinceEpochInNs", "sinceStartUpInNs", "localTimeOffset"], "maxProperties" : 3})";

inline const std::string noArgument = R"({"type": "object", "properties": {}, "additionalProperties": false})";

} // namespace golden

/// One node of one definition (below tarvel::vop) and its metadata text.
struct GoldenNodeText
{
    std::string_view definition;
    std::string_view node;
    std::string metadata;
};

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
};

} // namespace tarvel::vop::test

/*
 * Holds a compile-time table that pairs a type's name with the one JSON Schema text expected for
 * it. A test walks the rows or picks one by name, and the rows of GoldenJsonTexts.h refer to these
 * names to say which schema a sample must satisfy. Nested types are repeated in full inside the
 * types that hold them, so one change to a small type has to be made in several rows. Everything
 * is a view on a string literal, so there is no set-up order to respect and nothing to release.
 */
#pragma once

// Schema texts of the package's types exactly as peers and tools expect
// them in node metadata, blanks included. Written out in full, not built
// from the package, so that a test comparing them with getTypeDesc catches
// any change of a fragment.

#include <string_view>

namespace tarvel::vop::test {

// One row of the table. Both members are views that own no characters, which lets the whole table
// be constexpr and makes copying a row cheap. The views stay valid for the whole run as long as
// they refer to literals; a row filled from a temporary std::string would be left dangling.
struct GoldenText
{
    // Key of the row, matched as plain text. The schema column of goldenJsonTexts uses the same
    // spelling, including the "logbook::" prefix, which keeps "logbook::Entry" apart from
    // "LogbookEntry". After renaming a row here, the samples that name it have to follow, or a
    // search by name finds nothing for them. Two samples may share a row: "ServiceCodeVector"
    // serves both the empty list and the list with one code.
    std::string_view name;
    // The schema, compared character by character, so blanks count although JSON ignores them.
    // Structures start with "{ " and write "properties" with a blank before the colon, lists start
    // with "{" directly, and enumerations have a blank before the colon of "enum". Tidying these
    // differences would make an exact comparison fail. Members stand in a fixed order that is not
    // alphabetical, unlike the members in the JSON samples: LogbookEntry lists type first, while
    // its sample begins with code.
    std::string_view text;
};

// Parts come before the types that embed them, and a list is its element's text between the list
// head and a closing "}". A new Generation value, for example, touches seven rows: Generation,
// UnitConnection, VectorUnitConnection, LogbookEntryDetails, LogbookEntry, logbook::Entry and
// logbook::Entries. In each structure "required" names every property and "maxProperties" equals
// their number, so no member may be missing or added; a new member means editing all three places.
// The lists set no minItems, which is why "[]" is a valid sample for them.
inline constexpr GoldenText goldenSchemaTexts[] = {
    {"ActionServiceCode",
     R"({"enum" : ["ServiceCircular", "PartiallyExecuted", "AllLikeAction2", "AllLikeAction2And3"]})"},
    {"Generation", R"({"enum" : ["Unknown", "VTA520", "VTx930"]})"},
    {"LogbookEntryType", R"({"enum" : ["I", "W", "E"]})"},
    {"TypeProduct", R"({"enum" : ["VTA930", "VTL930", "VTA410", "VTA520"]})"},
    {"OperatingClass",
     R"({"enum" : ["AB", "step1", "step2", "step3", "step4", "step5", "step6", "step7", "step8", "A"]})"},
    {"OutputMode",
     R"({"enum" : ["VSWR", "increased1", "increased2", "increased3", "increased4", "increased5", "increased6", "increased7", "increased8", "increased9", "Power"]})"},
    {"InterlockMode", R"({"enum" : ["interactive", "automatic"]})"},
    {"SystemConfigRole", R"({"enum" : ["unit", "device"]})"},
    {"StringTypeplate",
     R"({ "type": "object","properties" : {"manufacturer": {"maxLength": 256, "type": "string"}, "name": {"maxLength": 256, "type": "string"}, "partNumber": {"maxLength": 256, "type": "string"}, "variant": {"maxLength": 256, "type": "string"}, "serialNumber": {"maxLength": 256, "type": "string"}, "productDate": {"maxLength": 256, "type": "string"}, "productIndex": {"maxLength": 256, "type": "string"}, "hwCode": {"maxLength": 256, "type": "string"}, "readCode": {"maxLength": 256, "type": "string"}, "testInstruction": {"maxLength": 256, "type": "string"}, "partNumberVariant": {"maxLength": 256, "type": "string"}, "kMat": {"maxLength": 256, "type": "string"}, "version": {"maxLength": 256, "type": "string"}},"required": ["manufacturer", "name", "partNumber", "variant", "serialNumber", "productDate", "productIndex", "hwCode", "readCode", "testInstruction", "partNumberVariant", "kMat", "version"], "maxProperties" : 13})"},
    {"ServiceCode",
     R"({ "type": "object","properties" : {"circular": {"minimum": 0, "multipleOf": 1, "type": "number"}, "action": {"enum" : ["ServiceCircular", "PartiallyExecuted", "AllLikeAction2", "AllLikeAction2And3"]}},"required": ["circular", "action"], "maxProperties" : 2})"},
    {"ServiceCodeVector",
     R"({"type": "array","items": { "type": "object","properties" : {"circular": {"minimum": 0, "multipleOf": 1, "type": "number"}, "action": {"enum" : ["ServiceCircular", "PartiallyExecuted", "AllLikeAction2", "AllLikeAction2And3"]}},"required": ["circular", "action"], "maxProperties" : 2}})"},
    {"UnitConnection",
     R"({ "type": "object","properties" : {"serialNumber": {"maxLength": 6, "type": "string"}, "ipAddress": {"maxLength": 45, "type": "string"}, "hostname": {"maxLength": 40, "type": "string"}, "generation": {"enum" : ["Unknown", "VTA520", "VTx930"]}},"required": ["serialNumber", "ipAddress", "hostname", "generation"], "maxProperties" : 4})"},
    {"VectorUnitConnection",
     R"({"type": "array","items": { "type": "object","properties" : {"serialNumber": {"maxLength": 6, "type": "string"}, "ipAddress": {"maxLength": 45, "type": "string"}, "hostname": {"maxLength": 40, "type": "string"}, "generation": {"enum" : ["Unknown", "VTA520", "VTx930"]}},"required": ["serialNumber", "ipAddress", "hostname", "generation"], "maxProperties" : 4}})"},
    {"DeviceConfig",
     R"({ "type": "object","properties" : {"enabled": {"type": "boolean"}, "noOfRfPaths": {"maximum": 32, "minimum": 1, "multipleOf": 1, "type": "number"}, "noOfRfPathGroups": {"maximum": 32, "minimum": 1, "multipleOf": 1, "type": "number"}},"required": ["enabled", "noOfRfPaths", "noOfRfPathGroups"], "maxProperties" : 3})"},
    {"VectorDeviceConfig",
     R"({"type": "array","items": { "type": "object","properties" : {"enabled": {"type": "boolean"}, "noOfRfPaths": {"maximum": 32, "minimum": 1, "multipleOf": 1, "type": "number"}, "noOfRfPathGroups": {"maximum": 32, "minimum": 1, "multipleOf": 1, "type": "number"}},"required": ["enabled", "noOfRfPaths", "noOfRfPathGroups"], "maxProperties" : 3}})"},
    {"LogbookEntryDetails",
     R"({ "type": "object","properties" : {"unit": {"multipleOf": 1, "type": "number"}, "device": {"multipleOf": 1, "type": "number"}, "params": {"maxLength": 65535, "type": "string"}, "generation": {"enum" : ["Unknown", "VTA520", "VTx930"]}},"required": ["unit", "device", "params", "generation"], "maxProperties" : 4})"},
    {"LogbookEntry",
     R"({ "type": "object","properties" : {"type": {"enum" : ["I", "W", "E"]}, "code": {"minimum": 0, "multipleOf": 1, "type": "number"}, "description": {"maxLength": 256, "type": "string"}, "details": { "type": "object","properties" : {"unit": {"multipleOf": 1, "type": "number"}, "device": {"multipleOf": 1, "type": "number"}, "params": {"maxLength": 65535, "type": "string"}, "generation": {"enum" : ["Unknown", "VTA520", "VTx930"]}},"required": ["unit", "device", "params", "generation"], "maxProperties" : 4}},"required": ["type", "code", "description", "details"], "maxProperties" : 4})"},
    {"Timestamp",
     R"({ "type": "object","properties" : {"sinceEpochInNs": {"minimum": 0, "multipleOf": 1, "type": "number"}, "sinceStartUpInNs": {"minimum": 0, "multipleOf": 1, "type": "number"}, "localTimeOffset": {"maxLength": 256, "type": "string"}},"required": ["sinceEpochInNs", "sinceStartUpInNs", "localTimeOffset"], "maxProperties" : 3})"},
    {"logbook::Entry",
     R"({ "type": "object","properties" : {"value": { "type": "object","properties" : {"type": {"enum" : ["I", "W", "E"]}, "code": {"minimum": 0, "multipleOf": 1, "type": "number"}, "description": {"maxLength": 256, "type": "string"}, "details": { "type": "object","properties" : {"unit": {"multipleOf": 1, "type": "number"}, "device": {"multipleOf": 1, "type": "number"}, "params": {"maxLength": 65535, "type": "string"}, "generation": {"enum" : ["Unknown", "VTA520", "VTx930"]}},"required": ["unit", "device", "params", "generation"], "maxProperties" : 4}},"required": ["type", "code", "description", "details"], "maxProperties" : 4}, "timestamp": { "type": "object","properties" : {"sinceEpochInNs": {"minimum": 0, "multipleOf": 1, "type": "number"}, "sinceStartUpInNs": {"minimum": 0, "multipleOf": 1, "type": "number"}, "localTimeOffset": {"maxLength": 256, "type": "string"}},"required": ["sinceEpochInNs", "sinceStartUpInNs", "localTimeOffset"], "maxProperties" : 3}},"required": ["value", "timestamp"], "maxProperties" : 2})"},
    {"logbook::Entries",
     R"({"type": "array","items": { "type": "object","properties" : {"value": { "type": "object","properties" : {"type": {"enum" : ["I", "W", "E"]}, "code": {"minimum": 0, "multipleOf": 1, "type": "number"}, "description": {"maxLength": 256, "type": "string"}, "details": { "type": "object","properties" : {"unit": {"multipleOf": 1, "type": "number"}, "device": {"multipleOf": 1, "type": "number"}, "params": {"maxLength": 65535, "type": "string"}, "generation": {"enum" : ["Unknown", "VTA520", "VTx930"]}},"required": ["unit", "device", "params", "generation"], "maxProperties" : 4}},"required": ["type", "code", "description", "details"], "maxProperties" : 4}, "timestamp": { "type": "object","properties" : {"sinceEpochInNs": {"minimum": 0, "multipleOf": 1, "type": "number"}, "sinceStartUpInNs": {"minimum": 0, "multipleOf": 1, "type": "number"}, "localTimeOffset": {"maxLength": 256, "type": "string"}},"required": ["sinceEpochInNs", "sinceStartUpInNs", "localTimeOffset"], "maxProperties" : 3}},"required": ["value", "timestamp"], "maxProperties" : 2}})"},
};

} // namespace tarvel::vop::test

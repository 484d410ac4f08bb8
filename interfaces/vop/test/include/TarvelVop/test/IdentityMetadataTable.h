/*
 * Gives four constant tables, one for each interface, whose rows pair a node with the metadata
 * text expected for it. The texts fall into three shapes: readable nodes with a simple type,
 * readable nodes with a structured type, and callable nodes. Readable nodes are read-only for
 * "reader" and nobody may write them; callable nodes need "service" for both rights, answer with a
 * boolean and have a timeout of 2000 ms. A test compares a provider's nodes with the rows one
 * after another, so position matters as much as content. The tables are views on literals and need
 * no initialisation at run time.
 */
#pragma once

// Node names and metadata texts of the identity interfaces Ident, IdentSet,
// Statistics and Modification, in node order, exactly as consumers read
// them from the ".meta" keys. Spelled out in full, not built from the
// package. Shared by the tests of every process that provides them.

#include <string_view>

namespace tarvel::vop::test {

// One expected node. The row does not say which interface it belongs to; that follows from the
// table it stands in, so a test has to bring the interface name itself. Keep the rows in the order
// in which the nodes are provided: moving one changes the expectation even if its text stays the
// same. The order of the setters is not that of the texts they set: setPartNumber comes first and
// setName ninth, while name is the second node of "Ident". Nine texts have a setter; manufacturer,
// partNumberVariant, kMat and version have none.
struct NodeMetadata
{
    // Name of the node alone, without its interface and without the ".meta" ending. It is unique
    // within its table, so it can serve as a key there. The node "store" of "IdentSet" is a
    // function and has nothing to do with the "store" member inside the metadata texts, which is
    // false for each readable node. That function takes an object without members:
    // additionalProperties is false, so any argument member is refused, whereas each text setter
    // requires exactly one member called "value" with at most 256 characters.
    std::string_view node;
    // Compared as text, so member order and blanks count. A simple type gives "accessNodeType":
    // with permissions in the middle; completeTypeplate and serviceCodes have a blank before that
    // colon and permissions at the end; function nodes start with permissions and have a blank
    // before the last "}". Schemas embedded here repeat rows of GoldenSchemaTexts.h and must
    // change with them: completeTypeplate contains StringTypeplate, serviceCodes contains
    // ServiceCodeVector, and serviceCodeSet contains ServiceCode as its "value", next to an index
    // that starts at 0.
    std::string_view metadata;
};

// "Ident": thirteen single texts (hwCode after readCode and testInstruction),
// then the whole type plate (hwCode before them).
inline constexpr NodeMetadata identMetadata[] = {
    {"manufacturer",
     R"({"accessNodeType": {"maxLength": 256, "type": "string"}, "permissions": {"read": ["reader"], "write": []}, "readOnly": true, "store": false})"},
    {"name",
     R"({"accessNodeType": {"maxLength": 256, "type": "string"}, "permissions": {"read": ["reader"], "write": []}, "readOnly": true, "store": false})"},
    {"partNumber",
     R"({"accessNodeType": {"maxLength": 256, "type": "string"}, "permissions": {"read": ["reader"], "write": []}, "readOnly": true, "store": false})"},
    {"variant",
     R"({"accessNodeType": {"maxLength": 256, "type": "string"}, "permissions": {"read": ["reader"], "write": []}, "readOnly": true, "store": false})"},
    {"serialNumber",
     R"({"accessNodeType": {"maxLength": 256, "type": "string"}, "permissions": {"read": ["reader"], "write": []}, "readOnly": true, "store": false})"},
    {"productDate",
     R"({"accessNodeType": {"maxLength": 256, "type": "string"}, "permissions": {"read": ["reader"], "write": []}, "readOnly": true, "store": false})"},
    {"productIndex",
     R"({"accessNodeType": {"maxLength": 256, "type": "string"}, "permissions": {"read": ["reader"], "write": []}, "readOnly": true, "store": false})"},
    {"readCode",
     R"({"accessNodeType": {"maxLength": 256, "type": "string"}, "permissions": {"read": ["reader"], "write": []}, "readOnly": true, "store": false})"},
    {"testInstruction",
     R"({"accessNodeType": {"maxLength": 256, "type": "string"}, "permissions": {"read": ["reader"], "write": []}, "readOnly": true, "store": false})"},
    {"hwCode",
     R"({"accessNodeType": {"maxLength": 256, "type": "string"}, "permissions": {"read": ["reader"], "write": []}, "readOnly": true, "store": false})"},
    {"partNumberVariant",
     R"({"accessNodeType": {"maxLength": 256, "type": "string"}, "permissions": {"read": ["reader"], "write": []}, "readOnly": true, "store": false})"},
    {"kMat",
     R"({"accessNodeType": {"maxLength": 256, "type": "string"}, "permissions": {"read": ["reader"], "write": []}, "readOnly": true, "store": false})"},
    {"version",
     R"({"accessNodeType": {"maxLength": 256, "type": "string"}, "permissions": {"read": ["reader"], "write": []}, "readOnly": true, "store": false})"},
    {"completeTypeplate",
     R"({"accessNodeType" : { "type": "object","properties" : {"manufacturer": {"maxLength": 256, "type": "string"}, "name": {"maxLength": 256, "type": "string"}, "partNumber": {"maxLength": 256, "type": "string"}, "variant": {"maxLength": 256, "type": "string"}, "serialNumber": {"maxLength": 256, "type": "string"}, "productDate": {"maxLength": 256, "type": "string"}, "productIndex": {"maxLength": 256, "type": "string"}, "hwCode": {"maxLength": 256, "type": "string"}, "readCode": {"maxLength": 256, "type": "string"}, "testInstruction": {"maxLength": 256, "type": "string"}, "partNumberVariant": {"maxLength": 256, "type": "string"}, "kMat": {"maxLength": 256, "type": "string"}, "version": {"maxLength": 256, "type": "string"}},"required": ["manufacturer", "name", "partNumber", "variant", "serialNumber", "productDate", "productIndex", "hwCode", "readCode", "testInstruction", "partNumberVariant", "kMat", "version"], "maxProperties" : 13}, "readOnly": true, "store": false, "permissions": {"read": ["reader"], "write": []}})"},
};

// "IdentSet".
inline constexpr NodeMetadata identSetMetadata[] = {
    {"setPartNumber",
     R"({"permissions" : {"read": ["service"], "write": ["service"]}, "functionNodeType": {"argumentType": { "type": "object","properties" : {"value": {"maxLength": 256, "type": "string"}},"required": ["value"], "maxProperties" : 1},"resultType": {"type": "boolean"}}, "timeoutInMs" : 2000 })"},
    {"setVariant",
     R"({"permissions" : {"read": ["service"], "write": ["service"]}, "functionNodeType": {"argumentType": { "type": "object","properties" : {"value": {"maxLength": 256, "type": "string"}},"required": ["value"], "maxProperties" : 1},"resultType": {"type": "boolean"}}, "timeoutInMs" : 2000 })"},
    {"setHwCode",
     R"({"permissions" : {"read": ["service"], "write": ["service"]}, "functionNodeType": {"argumentType": { "type": "object","properties" : {"value": {"maxLength": 256, "type": "string"}},"required": ["value"], "maxProperties" : 1},"resultType": {"type": "boolean"}}, "timeoutInMs" : 2000 })"},
    {"setProductIndex",
     R"({"permissions" : {"read": ["service"], "write": ["service"]}, "functionNodeType": {"argumentType": { "type": "object","properties" : {"value": {"maxLength": 256, "type": "string"}},"required": ["value"], "maxProperties" : 1},"resultType": {"type": "boolean"}}, "timeoutInMs" : 2000 })"},
    {"setSerialNumber",
     R"({"permissions" : {"read": ["service"], "write": ["service"]}, "functionNodeType": {"argumentType": { "type": "object","properties" : {"value": {"maxLength": 256, "type": "string"}},"required": ["value"], "maxProperties" : 1},"resultType": {"type": "boolean"}}, "timeoutInMs" : 2000 })"},
    {"setProductDate",
     R"({"permissions" : {"read": ["service"], "write": ["service"]}, "functionNodeType": {"argumentType": { "type": "object","properties" : {"value": {"maxLength": 256, "type": "string"}},"required": ["value"], "maxProperties" : 1},"resultType": {"type": "boolean"}}, "timeoutInMs" : 2000 })"},
    {"setReadCode",
     R"({"permissions" : {"read": ["service"], "write": ["service"]}, "functionNodeType": {"argumentType": { "type": "object","properties" : {"value": {"maxLength": 256, "type": "string"}},"required": ["value"], "maxProperties" : 1},"resultType": {"type": "boolean"}}, "timeoutInMs" : 2000 })"},
    {"setTestInstruction",
     R"({"permissions" : {"read": ["service"], "write": ["service"]}, "functionNodeType": {"argumentType": { "type": "object","properties" : {"value": {"maxLength": 256, "type": "string"}},"required": ["value"], "maxProperties" : 1},"resultType": {"type": "boolean"}}, "timeoutInMs" : 2000 })"},
    {"setName",
     R"({"permissions" : {"read": ["service"], "write": ["service"]}, "functionNodeType": {"argumentType": { "type": "object","properties" : {"value": {"maxLength": 256, "type": "string"}},"required": ["value"], "maxProperties" : 1},"resultType": {"type": "boolean"}}, "timeoutInMs" : 2000 })"},
    {"store",
     R"({"permissions" : {"read": ["service"], "write": ["service"]}, "functionNodeType": {"argumentType": {"type": "object", "properties": {}, "additionalProperties": false},"resultType": {"type": "boolean"}}, "timeoutInMs" : 2000 })"},
};

// "Statistics".
inline constexpr NodeMetadata statisticsMetadata[] = {
    {"operationalHours",
     R"({"accessNodeType": {"multipleOf": 1, "type": "number"}, "permissions": {"read": ["reader"], "write": []}, "readOnly": true, "store": false})"},
    {"powerUpCycles",
     R"({"accessNodeType": {"multipleOf": 1, "type": "number"}, "permissions": {"read": ["reader"], "write": []}, "readOnly": true, "store": false})"},
};

// "Modification".
inline constexpr NodeMetadata modificationMetadata[] = {
    {"serviceCodes",
     R"({"accessNodeType" : {"type": "array","items": { "type": "object","properties" : {"circular": {"minimum": 0, "multipleOf": 1, "type": "number"}, "action": {"enum" : ["ServiceCircular", "PartiallyExecuted", "AllLikeAction2", "AllLikeAction2And3"]}},"required": ["circular", "action"], "maxProperties" : 2}}, "readOnly": true, "store": false, "permissions": {"read": ["reader"], "write": []}})"},
    {"serviceCodeSet",
     R"({"permissions" : {"read": ["service"], "write": ["service"]}, "functionNodeType": {"argumentType": { "type": "object","properties" : {"index": {"minimum": 0, "multipleOf": 1, "type": "number"}, "value": { "type": "object","properties" : {"circular": {"minimum": 0, "multipleOf": 1, "type": "number"}, "action": {"enum" : ["ServiceCircular", "PartiallyExecuted", "AllLikeAction2", "AllLikeAction2And3"]}},"required": ["circular", "action"], "maxProperties" : 2}},"required": ["index", "value"], "maxProperties" : 2},"resultType": {"type": "boolean"}}, "timeoutInMs" : 2000 })"},
};

} // namespace tarvel::vop::test

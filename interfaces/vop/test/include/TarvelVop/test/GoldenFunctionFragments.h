/*
 * Pairs function type names with the JSON text of their "functionNodeType" member, which is a key
 * with its value and not a whole JSON object. The limit rows are joined from a head, a
 * one-parameter argument object, a middle piece and a result; the other rows spell most of the
 * text as raw literals. Head and middle leave a brace open, so the end of a joined row has to
 * close it. The constants are namespace-scope strings, so one that embeds another has to stand
 * below it to find it already initialised.
 */
#pragma once

// "functionNodeType" fragments of function types, written out by hand as
// peers read them in node metadata, blanks included. Fragments that embed a
// type's schema are put together from that schema's golden text; nothing
// here comes from the package.

#include <string>
#include <utility>
#include <vector>

#include "TarvelVop/test/GoldenStructureSchemas.h"

namespace tarvel::vop::test {

namespace golden {

// Opens the member's object and stops where the argument schema begins. It carries no outer brace,
// so a finished fragment can be set between other members of a node's metadata.
inline const std::string fragmentHead = R"("functionNodeType": {"argumentType": )";
// Starts with the comma that ends the argument schema, with no blank before or after it. The brace
// opened by fragmentHead is still open here: in LimitCurrSet the last of the two closing braces
// after "string" belongs to it.
inline const std::string fragmentResult = R"(,"resultType": )";

/// The argument schema of a function with one parameter named `key`.
inline std::string oneParameter(const std::string& key, const std::string& schema)
{
    // The key goes in twice, once as property and once as required name, and is not escaped, so it
    // must be valid inside JSON quotes. With "value" and {"type": "boolean"} the properties part
    // reads {"value": {"type": "boolean"}}, followed by "required": ["value"] and a maximum of 1,
    // so an argument holds exactly that one key.
    return R"({ "type": "object","properties" : {")" + key + R"(": )" + schema + R"(},"required": [")" + key +
           R"("], "maxProperties" : 1})";
}

// The two positions have different ranges: switchPosition runs from 1 to 2, switchPosition2 from 0
// to 2, so 0 is valid only for the second. A new key has to be added to the properties, to the
// required list and to the count of 4.
inline const std::string switchPortSwitchConfig =
    R"({ "type": "object","properties" : {"unitNo": {"maximum": 31, "minimum": 0, "multipleOf": 1, "type": "number"}, )"
    R"("switchPortNo": {"maximum": 1, "minimum": 0, "multipleOf": 1, "type": "number"}, )"
    R"("switchPosition": {"maximum": 2, "minimum": 1, "multipleOf": 1, "type": "number"}, )"
    R"("switchPosition2": {"maximum": 2, "minimum": 0, "multipleOf": 1, "type": "number"}},)"
    R"("required": ["unitNo", "switchPortNo", "switchPosition", "switchPosition2"], "maxProperties" : 4})";
// One element of the array that SwitchPortSwitchConfigGetAll returns; the row adds the array
// around it. Adjacent literals merge before + is applied, so the first + already has a std::string
// on its right, and switchPortSwitchConfig must be defined above to be filled by then.
inline const std::string switchPortSwitchConfigGetAllResult =
    R"({ "type": "object","properties" : {"deviceNo": {"maximum": 31, "minimum": 0, "multipleOf": 1, "type": "number"}, )"
    R"("rfPathNo": {"maximum": 31, "minimum": 0, "multipleOf": 1, "type": "number"}, "configuration": )" +
    switchPortSwitchConfig +
    R"(, "errorMessage": {"maxLength": 256, "type": "string"}},)"
    R"("required": ["deviceNo", "rfPathNo", "configuration", "errorMessage"], "maxProperties" : 4})";
// The value has neither bounds nor "multipleOf", so -3 and 12.5 both satisfy it, unlike the result
// spelled out for PabPotiGet, which takes whole numbers from 0 up.
inline const std::string valueDecimalWithErrorMessage =
    R"({ "type": "object","properties" : {"value": {"type": "number"}, "errorMessage": {"maxLength": 256, "type": "string"}},)"
    R"("required": ["value", "errorMessage"], "maxProperties" : 2})";

} // namespace golden

/// Function type (below tarvel::vop) and its fragment.
inline const std::vector<std::pair<std::string, std::string>> goldenFunctionFragments = {
    // The limit functions.
    {"vtx::functions::LimitCurrSet",
     golden::fragmentHead + golden::oneParameter("value", golden::currentWithType) + golden::fragmentResult +
         R"({"maxLength": 256, "type": "string"}})"},
    {"vtx::functions::LimitCurrGet",
     golden::fragmentHead + golden::oneParameter("valueName", golden::currents) + golden::fragmentResult +
         golden::valueUnsignedWithErrorMessage + "}"},
    {"vtx::functions::LimitTempSet",
     golden::fragmentHead + golden::oneParameter("value", golden::tempWithType) + golden::fragmentResult +
         R"({"maxLength": 256, "type": "string"}})"},
    {"vtx::functions::LimitTempGet",
     golden::fragmentHead + golden::oneParameter("valueName", golden::temps) + golden::fragmentResult +
         golden::valueUnsignedWithErrorMessage + "}"},

    // Argument and result schemas of the business functions.
    {"vtx::functions::VoidInterlockMode",
     R"("functionNodeType": {"argumentType": { "type": "object","properties" : {"value": {"enum" : ["interactive", "automatic"]}},"required": ["value"], "maxProperties" : 1},"resultType": {"type": "null"}})"},
    {"vtx::functions::BoolOperatingClass",
     R"("functionNodeType": {"argumentType": { "type": "object","properties" : {"value": {"enum" : ["AB", "step1", "step2", "step3", "step4", "step5", "step6", "step7", "step8", "A"]}},"required": ["value"], "maxProperties" : 1},"resultType": {"type": "boolean"}})"},
    {"vtx::functions::PabPotiGet",
     R"("functionNodeType": {"argumentType": { "type": "object","properties" : {"unitNo": {"maximum": 31, "minimum": 0, "multipleOf": 1, "type": "number"}, "busNo": {"maximum": 1, "minimum": 0, "multipleOf": 1, "type": "number"}},"required": ["unitNo", "busNo"], "maxProperties" : 2},"resultType": { "type": "object","properties" : {"value": {"minimum": 0, "multipleOf": 1, "type": "number"}, "errorMessage": {"maxLength": 256, "type": "string"}},"required": ["value", "errorMessage"], "maxProperties" : 2}})"},
    {"vtx::functions::SwitchPortSwitchConfigGetAll",
     R"("functionNodeType": {"argumentType": {"type": "object", "properties": {}, "additionalProperties": false},"resultType": {"type": "array","items": )" +
         golden::switchPortSwitchConfigGetAllResult + "}}"},

    // Functions of plain values, board enumerations and structures.
    {"vtx::functions::cde::BoolPotiAmpPreSet",
     R"("functionNodeType": {"argumentType": { "type": "object","properties" : {"poti": {"enum" : ["thrCntrl"]}, "value": {"maximum": 1023, "minimum": 0, "multipleOf": 1, "type": "number"}},"required": ["poti", "value"], "maxProperties" : 2},"resultType": {"type": "boolean"}})"},
    {"vtx::functions::BoolOpStateAmp",
     R"("functionNodeType": {"argumentType": { "type": "object","properties" : {"value": {"enum" : ["off", "standby", "operate", "biasCurrentCal"]}},"required": ["value"], "maxProperties" : 1},"resultType": {"type": "boolean"}})"},
    {"vtx::functions::PdProbeMvGetSystem",
     R"("functionNodeType": {"argumentType": {"type": "object", "properties": {}, "additionalProperties": false},"resultType": )" +
         golden::valueDecimalWithErrorMessage + "}"},
    {"common::VoidToVoidFunction",
     R"("functionNodeType": {"argumentType": {"type": "object", "properties": {}, "additionalProperties": false},"resultType": {"type": "null"}})"},

    // systemMaster's setRfOn and biasCurrCalExecute.
    {"common::BoolToVoidFunction",
     R"("functionNodeType": {"argumentType": { "type": "object","properties" : {"value": {"type": "boolean"}},"required": ["value"], "maxProperties" : 1},"resultType": {"type": "null"}})"},
    {"common::FunctionBoolVoid",
     R"("functionNodeType": {"argumentType": {"type": "object", "properties": {}, "additionalProperties": false},"resultType": {"type": "boolean"}})"},
};

} // namespace tarvel::vop::test

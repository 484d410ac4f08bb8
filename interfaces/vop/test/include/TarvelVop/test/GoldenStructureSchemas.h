/*
 * Builds the expected schema texts from small string pieces and hands them out as one list of name
 * and text pairs. Enumerations and the list head come first, structures join them with fixed text,
 * and larger structures join those in turn. The pieces are namespace-scope strings initialised in
 * the order they are written, so a piece must stand above every text that uses it. The function at
 * the end copies the finished texts into a list on its first call and returns that same list
 * afterwards. Pieces that only serve as building blocks, such as the enumerations, have no entry
 * of their own.
 */
#pragma once

// Schema texts of structures, fixed arrays and vectors, written out by hand
// as peers expect them in node metadata, blanks included. Texts that embed
// other schemas are put together from those pieces, as the texts are read
// out elsewhere; nothing here comes from the package.

#include <string>
#include <utility>
#include <vector>

namespace tarvel::vop::test {

namespace golden {

// The adjacent raw literals are joined by the compiler into one text, so the blank after the last
// comma of each line belongs to the result and must stay. There are seventeen names: "notUsed" and
// sixteen others.
inline const std::string currents = R"({"enum" : ["notUsed", "cdeMainDrvMin", "cdeMainDrvMax", "cdeMainPreDrvMin", )"
                                    R"("cdeMainPreDrvMax", "cdeMainTransMin", "cdeMainTransMax", "fgMainDrvMin", )"
                                    R"("fgMainDrvMax", "fgMainPreDrvMin", "fgMainPreDrvMax", "fgMainTransMin", )"
                                    R"("fgMainTransMax", "fgPreHmc998Min", "fgPreHmc998Max", "fgPreHmc994Min", )"
                                    R"("fgPreHmc994Max"]})";
// Eight names, "notUsed" included. Some, such as "fgMainDrvMax", also occur in currents, but the
// two lists are separate and a change in one does not reach the other.
inline const std::string temps = R"({"enum" : ["notUsed", "cdeMainMax", "cdePreMax", "fgMainPixiMax", )"
                                 R"("fgMainTransMax", "fgMainDrvMax", "fgPreMax", "fgPreOvenMax"]})";
// Used only by limits, as the type of its first member.
inline const std::string freqRange = R"({"enum" : ["undefined", "A", "AB", "BC", "CDE", "DE", "F", "FG"]})";
// Reaches the unit-connection texts only. logbookEntry spells the same enumeration out itself, so
// a new value has to be entered there as well.
inline const std::string generation = R"({"enum" : ["Unknown", "VTA520", "VTx930"]})";
// Deliberately unbalanced: it opens the list object and stops after "items". Whoever appends an
// element must also close the object, with "}" for a list of free length or with minItems,
// maxItems and "}" for a fixed one.
inline const std::string arrayHead = R"({"type": "array","items": )";

// The first "}" after the embedded enumeration closes "properties", the last one closes the
// structure. The value is a whole number from 0 to 19999; 20000 or 1.5 does not fit.
inline const std::string currentWithType =
    R"({ "type": "object","properties" : {"value": {"maximum": 19999, "minimum": 0, "multipleOf": 1, "type": "number"}, "type": )" +
    currents + R"(},"required": ["value", "type"], "maxProperties" : 2})";
// Same build as currentWithType, but with its own enumeration and a range of 0 to 199.
inline const std::string tempWithType =
    R"({ "type": "object","properties" : {"value": {"maximum": 199, "minimum": 0, "multipleOf": 1, "type": "number"}, "type": )" +
    temps + R"(},"required": ["value", "type"], "maxProperties" : 2})";
// Equal minItems and maxItems make these fixed arrays: exactly 16 currents and 8 temps, so a
// shorter list is refused instead of being filled up. The lengths are written by hand and do not
// follow the number of names in the enumerations. Nothing in the schema asks for different types
// in the entries, so a type may occur more than once.
inline const std::string limits = R"({ "type": "object","properties" : {"freqRange": )" + freqRange + R"(, "currents": )" +
                                  arrayHead + currentWithType + R"(,"minItems": 16,"maxItems": 16})" + R"(, "temps": )" +
                                  arrayHead + tempWithType + R"(,"minItems": 8,"maxItems": 8})" +
                                  R"(},"required": ["freqRange", "currents", "temps"], "maxProperties" : 3})";
// Both members are required, so errorMessage is present even when there is nothing to report; an
// empty text satisfies its length limit.
inline const std::string valueUnsignedWithErrorMessage =
    R"({ "type": "object","properties" : {"value": {"minimum": 0, "multipleOf": 1, "type": "number"}, "errorMessage": {"maxLength": 256, "type": "string"}},"required": ["value", "errorMessage"], "maxProperties" : 2})";

// A list of any length, including none. The limits are inclusive: poti accepts 0 and 1023 but not
// 1024.
inline const std::string vectorPathConfigPab =
    R"({"type": "array","items": { "type": "object","properties" : {"unitOfDevice": {"maximum": 31, "minimum": 0, "multipleOf": 1, "type": "number"}, "bus": {"maximum": 1, "minimum": 0, "multipleOf": 1, "type": "number"}, "poti": {"maximum": 1023, "minimum": 0, "multipleOf": 1, "type": "number"}},"required": ["unitOfDevice", "bus", "poti"], "maxProperties" : 3}})";
// Differs from the Pab list in bus, which goes up to 3 here instead of 1. The inner array closes
// with its own minItems and maxItems, so each entry carries exactly seven values while the outer
// list stays free in length.
inline const std::string vectorPathConfigAmp =
    R"({"type": "array","items": { "type": "object","properties" : {"unitOfDevice": {"maximum": 31, "minimum": 0, "multipleOf": 1, "type": "number"}, "bus": {"maximum": 3, "minimum": 0, "multipleOf": 1, "type": "number"}, "module": {"maximum": 3, "minimum": 0, "multipleOf": 1, "type": "number"}, "values": {"type": "array","items": {"minimum": 0, "multipleOf": 1, "type": "number"},"minItems": 7,"maxItems": 7}},"required": ["unitOfDevice", "bus", "module", "values"], "maxProperties" : 4}})";
// The unit-connection and device-configuration lists as the system
// configuration's interfaces quote them: the list head, the element, "}".
inline const std::string unitConnection =
    R"({ "type": "object","properties" : {"serialNumber": {"maxLength": 6, "type": "string"}, "ipAddress": {"maxLength": 45, "type": "string"}, "hostname": {"maxLength": 40, "type": "string"}, "generation": )" +
    generation + R"(},"required": ["serialNumber", "ipAddress", "hostname", "generation"], "maxProperties" : 4})";
// Both counts start at 1, so 0 is refused even for a device that is not enabled. The schema does
// not tie the number of groups to the number of paths.
inline const std::string deviceConfig =
    R"({ "type": "object","properties" : {"enabled": {"type": "boolean"}, "noOfRfPaths": {"maximum": 32, "minimum": 1, "multipleOf": 1, "type": "number"}, "noOfRfPathGroups": {"maximum": 32, "minimum": 1, "multipleOf": 1, "type": "number"}},"required": ["enabled", "noOfRfPaths", "noOfRfPathGroups"], "maxProperties" : 3})";
// Must come out identical to the VectorUnitConnection row of GoldenSchemaTexts.h, where the same
// text is written in one piece; change both together.
inline const std::string vectorUnitConnection = arrayHead + unitConnection + "}";
// Has the same counterpart in GoldenSchemaTexts.h, the VectorDeviceConfig row.
inline const std::string vectorDeviceConfig = arrayHead + deviceConfig + "}";

// Plain numbers without bounds or step, so negative and fractional readings fit.
inline const std::string acbxTemperature =
    R"({ "type": "object","properties" : {"xadc": {"type": "number"}, "board": {"type": "number"}, "device": {"type": "number"}},"required": ["xadc", "board", "device"], "maxProperties" : 3})";
// watt is a whole number from 0 upwards, while dBm is free: watt 0 with dBm -3.5 satisfies the
// schema.
inline const std::string power =
    R"({ "type": "object","properties" : {"watt": {"minimum": 0, "multipleOf": 1, "type": "number"}, "dBm": {"type": "number"}},"required": ["watt", "dBm"], "maxProperties" : 2})";
// Four rows of four states, 16 values in all. The first minItems and maxItems pair closes the
// inner array, the second the outer one.
inline const std::string array4Tristate4 =
    R"({"type": "array","items": {"type": "array","items": {"enum" : ["okay", "warning", "fault"]},"minItems": 4,"maxItems": 4},"minItems": 4,"maxItems": 4})";
// type is required even when present is false; "undefined" is among its allowed values.
inline const std::string presentPd =
    R"({ "type": "object","properties" : {"present": {"type": "boolean"}, "type": {"enum" : ["undefined", "cdeInternal", "cdeCombiner", "fg"]}},"required": ["present", "type"], "maxProperties" : 2})";
// Two by two entries, so presentPd describes four objects although its text is embedded only once.
inline const std::string arrayPresentPds = R"({"type": "array","items": {"type": "array","items": )" + presentPd +
                                           R"(,"minItems": 2,"maxItems": 2},"minItems": 2,"maxItems": 2})";

// Equals the LogbookEntry row of GoldenSchemaTexts.h. It is also embedded in stampedEntry, so an
// edit here changes two entries of the list.
inline const std::string logbookEntry =
    R"({ "type": "object","properties" : {"type": {"enum" : ["I", "W", "E"]}, "code": {"minimum": 0, "multipleOf": 1, "type": "number"}, "description": {"maxLength": 256, "type": "string"}, "details": { "type": "object","properties" : {"unit": {"multipleOf": 1, "type": "number"}, "device": {"multipleOf": 1, "type": "number"}, "params": {"maxLength": 65535, "type": "string"}, "generation": {"enum" : ["Unknown", "VTA520", "VTx930"]}},"required": ["unit", "device", "params", "generation"], "maxProperties" : 4}},"required": ["type", "code", "description", "details"], "maxProperties" : 4})";

// The two members have different steps: 1.234 fits volt with its step of 0.001, but not dBm with
// 0.01. Both ranges are symmetric around zero.
inline const std::string calRfIn =
    R"({ "type": "object","properties" : {"volt": {"maximum": 999.99, "minimum": -999.99, "multipleOf": 0.001, "type": "number"}, "dBm": {"maximum": 9999.99, "minimum": -9999.99, "multipleOf": 0.01, "type": "number"}},"required": ["volt", "dBm"], "maxProperties" : 2})";
// Embedded twice in pdProbes and not listed by itself.
inline const std::string pdProbe =
    R"({ "type": "object","properties" : {"val": {"type": "number"}, "dBm": {"type": "number"}, "peak": {"type": "number"}, "peakdBm": {"type": "number"}},"required": ["val", "dBm", "peak", "peakdBm"], "maxProperties" : 4})";
inline const std::string pdProbes = R"({ "type": "object","properties" : {"vl": )" + pdProbe + R"(, "rl": )" + pdProbe +
                                    R"(},"required": ["vl", "rl"], "maxProperties" : 2})";
// Puts the same calRfIn text in for average and for peak, so both share its ranges and steps.
inline const std::string preAmpRfInDet = R"({ "type": "object","properties" : {"average": )" + calRfIn + R"(, "peak": )" +
                                         calRfIn + R"(},"required": ["average", "peak"], "maxProperties" : 2})";
// The std::string around the middle literal is needed: two raw literals cannot be added with "+",
// so one operand has to be a string object. amp is an array of exactly three numbers but counts as
// one member, which gives the ten of maxProperties.
inline const std::string cdePreAmpVoltage =
    R"({ "type": "object","properties" : {"reg": {"type": "number"}, "extAtt": {"type": "number"}, "vddInt": {"type": "number"}, "amp": )" +
    std::string(R"({"type": "array","items": {"type": "number"},"minItems": 3,"maxItems": 3})") +
    R"(, "p6vInt": {"type": "number"}, "p5v25": {"type": "number"}, "p3v6": {"type": "number"}, "m5v": {"type": "number"}, "p5vOsc": {"type": "number"}, "p3v3Osc": {"type": "number"}},"required": ["reg", "extAtt", "vddInt", "amp", "p6vInt", "p5v25", "p3v6", "m5v", "p5vOsc", "p3v3Osc"], "maxProperties" : 10})";
// Exactly eight whole numbers from 0 upwards, with no upper limit in the text.
inline const std::string uintArray8 =
    R"({"type": "array","items": {"minimum": 0, "multipleOf": 1, "type": "number"},"minItems": 8,"maxItems": 8})";
// Values go in steps of 0.1, so 0.2 fits and 0.25 does not; there is no minimum, so negative
// values are allowed.
inline const std::string arrayFloat8StepDot1 =
    R"({"type": "array","items": {"multipleOf": 0.1, "type": "number"},"minItems": 8,"maxItems": 8})";
inline const std::string voltageCurrent =
    R"({ "type": "object","properties" : {"voltage": {"type": "number"}, "current": {"type": "number"}},"required": ["voltage", "current"], "maxProperties" : 2})";

// The nanosecond counts have no maximum. A current epoch value such as 1700000000123456789 is
// beyond 2^53, so a reader that stores it as a double loses the last digits.
inline const std::string timestamp =
    R"({ "type": "object","properties" : {"sinceEpochInNs": {"minimum": 0, "multipleOf": 1, "type": "number"}, "sinceStartUpInNs": {"minimum": 0, "multipleOf": 1, "type": "number"}, "localTimeOffset": {"maxLength": 256, "type": "string"}},"required": ["sinceEpochInNs", "sinceStartUpInNs", "localTimeOffset"], "maxProperties" : 3})";
// value stands before timestamp here, although the JSON sample in GoldenJsonTexts.h has them the
// other way round; the order of properties in a schema does not bind the order in a message.
inline const std::string stampedEntry = R"({ "type": "object","properties" : {"value": )" + logbookEntry +
                                        R"(, "timestamp": )" + timestamp +
                                        R"(},"required": ["value", "timestamp"], "maxProperties" : 2})";

} // namespace golden

/// Qualified type name below tarvel::vop and its schema text.
inline const std::vector<std::pair<std::string, std::string>>& goldenStructureSchemas()
{
    // Built once, on the first call, and the initialisation is thread-safe. The list holds copies
    // of the golden strings. The names carry their namespaces, so "vtx::structs::LogbookEntry"
    // here corresponds to plain "LogbookEntry" in GoldenSchemaTexts.h.
    static const std::vector<std::pair<std::string, std::string>> texts = {
        {"vtx::structs::limits::CurrentWithType", golden::currentWithType},
        {"vtx::structs::limits::TempWithType", golden::tempWithType},
        {"vtx::structs::limits::Limits", golden::limits},
        {"vtx::structs::ValueUnsignedWithErrorMessage", golden::valueUnsignedWithErrorMessage},
        {"vtx::arrays::VectorPathConfigPab", golden::vectorPathConfigPab},
        {"vtx::arrays::VectorPathConfigAmp", golden::vectorPathConfigAmp},
        {"vtx::arrays::VectorUnitConnection", golden::vectorUnitConnection},
        {"vtx::arrays::VectorDeviceConfig", golden::vectorDeviceConfig},
        {"vtx::structs::AcbxTemperature", golden::acbxTemperature},
        {"vtx::structs::Power", golden::power},
        {"vtx::arrays::Array4Tristate4", golden::array4Tristate4},
        {"vtx::arrays::ArrayPresentPds", golden::arrayPresentPds},
        {"vtx::structs::LogbookEntry", golden::logbookEntry},
        {"vtx::structs::CalRfIn", golden::calRfIn},
        {"vtx::structs::PdProbes", golden::pdProbes},
        {"vtx::structs::PreAmpRfInDet", golden::preAmpRfInDet},
        {"vtx::structs::cde::PreAmpVoltage", golden::cdePreAmpVoltage},
        {"common::arrays::UintArray8", golden::uintArray8},
        {"vtx::arrays::ArrayFloat8StepDot1", golden::arrayFloat8StepDot1},
        {"vtx::structs::VoltageCurrent", golden::voltageCurrent},
        {"common::structs::Timestamp", golden::timestamp},
        {"vtx::logbook::Entry", golden::stampedEntry},
    };
    // The reference stays valid until the program's static objects are destroyed, so callers need
    // no copy.
    return texts;
}

} // namespace tarvel::vop::test

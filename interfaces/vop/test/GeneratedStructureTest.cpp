/*
 * Runs the JSON converters of the registered structure and array types and compares their output
 * with fixed expectations. A type is found by name in the registry, and its schema and round trip
 * are then called through that entry; a few checks call a converter directly where the exact text
 * matters. Decoded results are compared as parsed JSON, so key order and spacing do not count
 * there. The last test writes the schemas to a file, lets a Python script turn them into samples
 * with verdicts, and holds the validator and the converters to those verdicts.
 */
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include "TarvelVop/converter/common/BoolVectorConverter.h"
#include "TarvelVop/converter/common/arrays/UintArray8Converter.h"
#include "TarvelVop/converter/vtx/arrays/ArrayPresentPdsConverter.h"
#include "TarvelVop/converter/vtx/arrays/VectorDeviceAndNumberConverter.h"
#include "TarvelVop/converter/vtx/structs/PathConfigAmpConverter.h"
#include "TarvelVop/converter/vtx/structs/RfOnPreAmpsConverter.h"
#include "TarvelVop/converter/vtx/structs/cde/PreAmpGpio.h"
#include "TarvelVop/converter/vtx/structs/cde/PreAmpVoltageConverter.h"
#include "TarvelVop/converter/vtx/structs/limits/LimitsConverter.h"
#include "TarvelVop/test/GoldenStructureSchemas.h"
#include "TarvelVop/test/TypeRegistry.h"
#include "kx/testing/ChildProcess.h"
#include "kx/testing/SandboxRoot.h"
#include "tarvel/system/json/Validator.h"

#include "LogCapture.h"
#include "ParseJson.h"

namespace tarvel::vop::test {
namespace {

// Searches the table linearly and returns a reference to its entry. An unknown name throws, so a
// misspelt type in a test row fails the test instead of being passed over.
const RegisteredType& registered(std::string_view name)
{
    for (const RegisteredType& type : registeredTypes) {
        if (type.name == name) {
            return type;
        }
    }
    throw std::out_of_range("no registered type " + std::string(name));
}

// jsoncpp has two integer kinds, and which one a value gets depends on how it was made: a parsed 3
// is an intValue, one assigned from an unsigned field is a uintValue. Both count as integers here,
// or equal numbers would differ by type alone.
bool isInteger(const Json::Value& value)
{
    return value.type() == Json::intValue || value.type() == Json::uintValue;
}

// Equal JSON values, where an integer and a real never count as equal (an
// unsigned field written as a real would change the wire text: "1.0").
bool sameJson(const Json::Value& left, const Json::Value& right)
{
    if (isInteger(left) && isInteger(right)) {
        // True for both when neither is negative, whatever their kinds. The unsigned comparison
        // also covers 18446744073709551615, for which asInt64 would throw.
        if (left.isUInt64() && right.isUInt64()) {
            return left.asUInt64() == right.asUInt64();
        }
        // At least one side is negative here. For -1 against 18446744073709551615 the right side
        // is no Int64, so the answer is false before asInt64 could throw on it.
        return left.isInt64() && right.isInt64() && left.asInt64() == right.asInt64();
    }
    // An integer against a real ends here: 0 and 0.0 have different types and are unequal.
    if (left.type() != right.type()) {
        return false;
    }
    if (left.isArray()) {
        if (left.size() != right.size()) {
            return false;
        }
        for (Json::ArrayIndex index = 0; index < left.size(); ++index) {
            if (!sameJson(left[index], right[index])) {
                return false;
            }
        }
        return true;
    }
    if (left.isObject()) {
        // The names come back sorted, so the order of keys in the text has no influence. Once the
        // lists are equal, each lookup below finds its key on both sides.
        if (left.getMemberNames() != right.getMemberNames()) {
            return false;
        }
        for (const std::string& name : left.getMemberNames()) {
            if (!sameJson(left[name], right[name])) {
                return false;
            }
        }
        return true;
    }
    // What is left are strings, booleans, null and reals; reals must match exactly, with no
    // tolerance.
    return left == right;
}

TEST(GeneratedStructure, EverySchemaEqualsItsGoldenTextByteForByte)
{
    for (const auto& [name, text] : goldenStructureSchemas()) {
        SCOPED_TRACE(name);
        EXPECT_EQ(registered(name).schema(), text);
    }
    // A fixed length beside the golden text: if schema and golden copy are changed together and
    // the length changes, this line still fails.
    EXPECT_EQ(vtx::structs::limits::LimitsConverter::getTypeDesc().size(), 1106u);
}

// One row of the decoding table: a type by name, a JSON input, and what
// decoding it and encoding the result again must give.
struct DecodingCase
{
    std::string_view label;
    std::string_view type;
    std::string_view input;
    // Compared with sameJson, so keys may stand in any order, but a field that encodes as a real
    // must be written 0.0 and not 0.
    std::string_view encoded;
};

// The rows show how lenient decoding is: a missing key or null gives the default, unknown keys are
// dropped, short fixed arrays are filled up and long ones cut. In the Array4Tristate4 row,
// ["fault"] becomes fault and three times okay, the fifth entry of the second row is dropped, and
// the fifth row with its unknown "x" causes no failure. An object given for a vector is read as
// the list of its member values.
const DecodingCase decodingCases[] = {
    // Structure.
    {"structure round trip", "vtx::structs::PathConfigAmp",
     R"({"unitOfDevice": 3, "bus": 2, "module": 1, "values": [1, 2, 3, 4, 5, 6, 18446744073709551615]})",
     R"({"unitOfDevice": 3, "bus": 2, "module": 1, "values": [1, 2, 3, 4, 5, 6, 18446744073709551615]})"},
    {"structure missing key", "vtx::structs::PathConfigAmp", R"({"bus": 2})",
     R"({"unitOfDevice": 0, "bus": 2, "module": 0, "values": [0, 0, 0, 0, 0, 0, 0]})"},
    {"structure extra key", "vtx::structs::BusPotiValue", R"({"bus": 1, "potiValue": 1023, "other": [1]})",
     R"({"bus": 1, "potiValue": 1023})"},
    {"structure without its nested structure", "vtx::structs::RfOnPreAmps", R"({"hasActivePreAmp": true, "gain": 1.5})",
     R"({"hasActivePreAmp": true, "activePreAmp": {"bus": 0, "module": 0}, "gainMin": 0.0, "gain": 1.5})"},
    {"structure from null", "vtx::structs::SwitchConfig", "null",
     R"({"switchType": "undefined", "switchUse": "undefined"})"},
    {"structure bound not checked", "vtx::structs::SwitchPortSwitchConfig",
     R"({"unitNo": 99, "switchPortNo": 0, "switchPosition": 0, "switchPosition2": 7})",
     R"({"unitNo": 99, "switchPortNo": 0, "switchPosition": 0, "switchPosition2": 7})"},
    {"signed fields", "vtx::structs::LogbookEntryDetails", R"({"unit": -1, "device": -9223372036854775808})",
     R"({"unit": -1, "device": -9223372036854775808, "params": "", "generation": "Unknown"})"},
    // Fixed array.
    {"array round trip", "common::arrays::UintArray8", "[1, 2, 3, 4, 5, 6, 7, 8]", "[1, 2, 3, 4, 5, 6, 7, 8]"},
    {"array N+1 elements", "common::arrays::UintArray8", "[1, 2, 3, 4, 5, 6, 7, 8, 9]", "[1, 2, 3, 4, 5, 6, 7, 8]"},
    {"array N-1 elements", "common::arrays::UintArray8", "[1, 2, 3, 4, 5, 6, 7]", "[1, 2, 3, 4, 5, 6, 7, 0]"},
    {"array from null", "vtx::arrays::ArrayFloat8StepDot1", "null",
     "[0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0]"},
    {"array member short", "vtx::structs::cde::PreAmpVoltage", R"({"amp": [1.5, 2.5]})",
     R"({"reg": 0.0, "extAtt": 0.0, "vddInt": 0.0, "amp": [1.5, 2.5, 0.0], "p6vInt": 0.0, "p5v25": 0.0,
         "p3v6": 0.0, "m5v": 0.0, "p5vOsc": 0.0, "p3v3Osc": 0.0})"},
    // Nested array: outer index the bus.
    {"nested array round trip", "vtx::arrays::ArrayPresentPds",
     R"([[{"present": true, "type": "fg"}, {"present": false, "type": "undefined"}],
         [{"present": false, "type": "cdeInternal"}, {"present": true, "type": "cdeCombiner"}]])",
     R"([[{"present": true, "type": "fg"}, {"present": false, "type": "undefined"}],
         [{"present": false, "type": "cdeInternal"}, {"present": true, "type": "cdeCombiner"}]])"},
    {"nested array short and long rows", "vtx::arrays::Array4Tristate4",
     R"([["fault"], ["okay", "warning", "fault", "fault", "warning"], [], ["warning"], [["x"]]])",
     R"([["fault", "okay", "okay", "okay"], ["okay", "warning", "fault", "fault"], ["okay", "okay", "okay", "okay"],
         ["warning", "okay", "okay", "okay"]])"},
    // Vector.
    {"vector round trip", "vtx::arrays::VectorDeviceAndNumber",
     R"([{"device": 1, "number": 2}, {"device": 3, "number": 4}])",
     R"([{"device": 1, "number": 2}, {"device": 3, "number": 4}])"},
    {"vector from null", "vtx::arrays::VectorDeviceAndNumber", "null", "[]"},
    {"vector from an object", "vtx::arrays::VectorDeviceAndNumber",
     R"({"a": {"device": 1, "number": 2}, "b": {"device": 3}})",
     R"([{"device": 1, "number": 2}, {"device": 3, "number": 0}])"},
    {"vector member missing", "vtx::structs::AmpBiasCurrents", R"({"amp": {"bus": 3, "module": 2}})",
     R"({"amp": {"bus": 3, "module": 2}, "currents": []})"},
    // BoolVector.
    {"BoolVector round trip", "common::BoolVector", "[true, false, true]", "[true, false, true]"},
    {"BoolVector from null", "common::BoolVector", "null", "[]"},
    {"BoolVector from an object", "common::BoolVector", R"({"x": true, "y": false})", "[true, false]"},
};

TEST(GeneratedStructure, DecodesAndEncodesEachKind)
{
    for (const DecodingCase& row : decodingCases) {
        SCOPED_TRACE(row.label);
        // Decodes the input into the C++ type and encodes that value again, so a row checks both
        // directions at once.
        const Json::Value encoded = registered(row.type).roundTrip(parse(std::string(row.input)));
        const Json::Value wanted = parse(std::string(row.encoded));
        EXPECT_TRUE(sameJson(encoded, wanted)) << encoded.toStyledString();
    }
}

TEST(GeneratedStructure, JsoncppConversionExceptionsPassUnchanged)
{
    // Set up before the first refused input, so that the check after the loop covers the records
    // of the whole table.
    LogCapture logging;
    const struct
    {
        std::string_view type;
        std::string_view input;
    } refused[] = {
        {"vtx::structs::PathConfigAmp", R"({"bus": -1})"},                         // asUInt64 of a negative
        {"vtx::structs::LogbookEntryDetails", R"({"unit": 18446744073709551615})"}, // asInt64 beyond the range
        {"common::arrays::UintArray8", "[1, -2]"},                                  // element of a fixed array
        {"vtx::arrays::VectorDeviceAndNumber", R"([{"device": "3"}])"},            // text for a number
        {"vtx::structs::PathConfigAmp", "[1, 2]"},                                  // an array for a structure
        {"common::arrays::UintArray8", R"({"a": 1})"},                              // an object for a fixed array
    };
    for (const auto& row : refused) {
        SCOPED_TRACE(row.input);
        // Json::Exception is the base of jsoncpp's own exceptions, so the exact kind is left open.
        // parse runs inside the checked expression too: an input here has to be well-formed JSON
        // for the exception to come from the conversion.
        EXPECT_THROW(registered(row.type).roundTrip(parse(std::string(row.input))), Json::Exception);
    }
    // Such failures are jsoncpp's, not refusals of the converter: no record.
    EXPECT_EQ(logging.output(), "");
}

TEST(GeneratedStructure, FixedArraysAlwaysEncodeEveryPositionAndUnsignedAsIntegers)
{
    // The braces give a value-initialised structure, so what is encoded below comes from defaults.
    const std::string limits = vtx::structs::limits::LimitsConverter::fromValToJson({});
    const Json::Value json = parse(limits);
    EXPECT_EQ(json["currents"].size(), 16u);
    EXPECT_EQ(json["temps"].size(), 8u);
    // Index 15 is the last of the 16 entries. Both sides were parsed from text and so have the
    // same integer kind, which lets jsoncpp's plain == do here.
    EXPECT_EQ(json["currents"][15], parse(R"({"value": 0, "type": "notUsed"})"));
    // Searched in the text, not in the parsed value, because an unsigned zero written as a real
    // would show up as "0.0".
    EXPECT_EQ(limits.find(".0"), std::string::npos) << limits;

    // The initialiser sets the first element; the other six are zero by the language rules and
    // must still be written. The expected keys are in alphabetical order, not in that of the
    // fields.
    const vtx::structs::PathConfigAmp amp{.unitOfDevice = 1, .bus = 2, .module = 3, .values = {7}};
    EXPECT_EQ(vtx::structs::PathConfigAmpConverter::fromValToJson(amp),
              R"({"bus":2,"module":3,"unitOfDevice":1,"values":[7,0,0,0,0,0,0]})");
    // An empty list has to be written as "[]"; a Json::Value that was never made an array would
    // come out as "null".
    EXPECT_EQ(vtx::arrays::VectorDeviceAndNumberConverter::fromValToJson({}), "[]");
    EXPECT_EQ(common::BoolVectorConverter::fromValToJson({}), "[]");
}

TEST(GeneratedStructure, ValueTypesCompareMemberwise)
{
    vtx::structs::cde::PreAmpGpio left{.present = true, .amplOn = true};
    vtx::structs::cde::PreAmpGpio right = left;
    EXPECT_EQ(left, right);
    // One changed member is enough to make the copy unequal.
    right.ldOsc = true;
    EXPECT_NE(left, right);

    vtx::structs::cde::PreAmpVoltage voltage{};
    EXPECT_EQ(voltage, vtx::structs::cde::PreAmpVoltage{});
    // The last of the three elements, so the comparison has to go through the whole array member.
    voltage.amp[2] = 0.5;
    EXPECT_NE(voltage, vtx::structs::cde::PreAmpVoltage{});
}

// The samples that the Python cross-check derives from the tables go through
// the base library's validator and through the converters: every verdict
// equals jsonschema's (which reads numbers as decimals, so its verdict on a
// decimal step is exact), and every valid sample decodes and encodes back
// to an equal JSON value.
TEST(GeneratedStructure, SchemasAgreeWithTheTablesAndTheValidatorWithPython)
{
    const char* source = std::getenv("KX_SOURCE_DIR");
    // Must stop the test here: building a std::string from a null pointer below would be undefined
    // behaviour.
    ASSERT_NE(source, nullptr);
    kx::testing::TempDir dir;
    const std::string schemasPath = dir.file("schemas.tsv");
    const std::string samplesPath = dir.file("samples.json");
    {
        // The inner block closes the stream, which flushes it, before the script opens the file.
        std::ofstream schemas(schemasPath);
        for (const RegisteredType& type : registeredTypes) {
            schemas << type.name << '\t' << type.schema() << '\n';
        }
    }
    // The option -B keeps Python from writing bytecode files into the source tree. The script gets
    // the tables, the schema file and the path where it is to leave the samples.
    const auto result = kx::testing::runProgram(
        {kx::testing::ChildProcess::python(), "-B", std::string(source) + "/interfaces/vop/test/schema_crosscheck.py",
         std::string(source) + "/interfaces/vop/tables", schemasPath, samplesPath},
        {}, std::chrono::seconds(120));
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;

    std::ifstream samplesFile(samplesPath);
    std::stringstream samplesText;
    samplesText << samplesFile.rdbuf();
    const Json::Value samples = parse(samplesText.str());
    // Together with the counts at the end, this keeps the test from passing on an empty or nearly
    // empty sample file.
    ASSERT_GT(samples.size(), 1000u);

    std::map<std::string, std::unique_ptr<tarvel::system::json::Validator>> validators;
    std::size_t validCount = 0;
    std::size_t exactWouldRefuse = 0;
    for (const Json::Value& sample : samples) {
        const std::string type = sample["type"].asString();
        const std::string text = sample["text"].asString();
        const bool valid = sample["valid"].asBool();
        SCOPED_TRACE(type + ": " + sample["case"].asString() + ": " + text.substr(0, 300));
        // The first sample of a type creates an empty entry, which is filled below and reused
        // afterwards. The size of the map is thus the number of different types seen.
        auto& validator = validators[type];
        if (!validator) {
            validator = std::make_unique<tarvel::system::json::Validator>(registered(type).schema());
        }
        // std::invalid_argument is the validator's way to refuse a text. Another exception is not
        // caught here and fails the test.
        bool accepted = true;
        try {
            validator->validate(text.c_str());
        } catch (const std::invalid_argument&) {
            accepted = false;
        }
        EXPECT_EQ(accepted, valid);
        // Refused samples are not sent through the converters, since decoding is more lenient than
        // the schema and would not have to give the input back.
        if (valid) {
            ++validCount;
            exactWouldRefuse += sample["exactRefuses"].asBool() ? 1 : 0;
            const Json::Value input = parse(text);
            const Json::Value encoded = registered(type).roundTrip(input);
            EXPECT_TRUE(sameJson(encoded, input)) << encoded.toStyledString();
        }
    }
    // Names outside the registry throw in registered, so equal sizes mean that no registered type
    // went without a sample.
    EXPECT_EQ(validators.size(), std::size(registeredTypes));
    EXPECT_GT(validCount, 500u);
    // Valid samples that an exact "multipleOf" would refuse (0.3 at 0.1 ...):
    // with an exact validator this test fails.
    EXPECT_GE(exactWouldRefuse, 3u);
}

} // namespace
} // namespace tarvel::vop::test

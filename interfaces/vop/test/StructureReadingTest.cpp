/*
 * Feeds parsed JSON to the converters' fromJsonToVal and pins down three outcomes. Missing keys
 * give zero values and unknown keys are ignored; a wrong JSON kind ends in jsoncpp's
 * Json::LogicError without a log record; an unknown enumeration text ends in
 * tarvel::system::LogicError with exactly one record. The tests tell the two kinds of refusal
 * apart by exception type and by counting refusalText in the captured log.
 */
#include <functional>
#include <stdexcept>
#include <memory>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <json/reader.h>

#include "TarvelVop/converter/common/StringTypeplateConverter.h"
#include "TarvelVop/converter/common/structs/TimestampConverter.h"
#include "TarvelVop/converter/common/typeplate/ServiceCodeVectorConverter.h"
#include "TarvelVop/converter/vtx/arrays/VectorDeviceConfigConverter.h"
#include "TarvelVop/converter/vtx/arrays/VectorUnitConnectionConverter.h"
#include "TarvelVop/converter/vtx/logbook/EntriesConverter.h"
#include "TarvelVop/converter/vtx/structs/LogbookEntryConverter.h"

#include "LogCapture.h"
#include "ParseJson.h"

namespace tarvel::vop::test {
namespace {

using ::testing::HasSubstr;
using common::typeplate::ActionServiceCode;
using vtx::enums::Generation;
using vtx::enums::LogbookEntryType;

class StructureReading : public ::testing::Test
{
protected:
    // gtest builds a new fixture for each test, so records do not carry over between tests; cases
    // looping inside one test share this capture.
    LogCapture m_logging;
};

TEST_F(StructureReading, LogbookEntryTakesZeroValuesForMissingKeysAndIgnoresUnknownOnes)
{
    using vtx::structs::LogbookEntryConverter;
    // Only a code: an info entry of unit 0, device 0 (not -1), generation "Unknown".
    EXPECT_EQ(LogbookEntryConverter::fromJsonToVal(parse(R"({"code": 7})")),
              (vtx::structs::LogbookEntry{LogbookEntryType::info, 7, "", {0, 0, "", Generation::Unknown}}));

    // A complete entry, with an unknown key at both levels. The explicit unit -1 is kept, and
    // params stays a string: its escaped content comes out as {"bus":1} without being parsed.
    EXPECT_EQ(LogbookEntryConverter::fromJsonToVal(parse(R"({
                  "type": "W", "code": 3, "description": "d", "extra": [1, 2],
                  "details": {"unit": -1, "device": 2, "params": "{\"bus\":1}",
                              "generation": "VTA520", "more": {"x": 1}}})")),
              (vtx::structs::LogbookEntry{
                  LogbookEntryType::warning, 3, "d", {-1, 2, R"({"bus":1})", Generation::VTA520}}));

    // A null value reads like an object without keys.
    EXPECT_EQ(LogbookEntryConverter::fromJsonToVal(Json::Value()), vtx::structs::LogbookEntry{});
}

TEST_F(StructureReading, StampedEntryWithoutTimestampHasTheEmptyTimestamp)
{
    const auto entry =
        vtx::logbook::EntryConverter::fromJsonToVal(parse(R"({"value": {"type": "E", "code": 100}})"));
    EXPECT_EQ(entry.value.type, LogbookEntryType::error);
    EXPECT_EQ(entry.value.code, 100u);
    EXPECT_EQ(entry.timestamp, common::structs::Timestamp{});

    // 18446744073709551615 is 2^64 - 1, the largest unsigned 64-bit number; a detour through a
    // signed integer or a double would not preserve it. The offset stays text, with its sign and
    // leading zero.
    EXPECT_EQ(common::structs::TimestampConverter::fromJsonToVal(parse(
                  R"({"sinceEpochInNs": 18446744073709551615, "sinceStartUpInNs": 5,
                      "localTimeOffset": "-0330"})")),
              (common::structs::Timestamp{18446744073709551615ull, 5, "-0330"}));
}

TEST_F(StructureReading, OtherStructuresTakeZeroValuesForMissingKeys)
{
    EXPECT_EQ(vtx::structs::UnitConnectionConverter::fromJsonToVal(parse(R"({"hostname": "h", "x": 1})")),
              (vtx::structs::UnitConnection{"", "", "h", Generation::Unknown}));
    // The schema's bounds (1 to 32) are the framework's to check, not the converter's.
    EXPECT_EQ(vtx::structs::DeviceConfigConverter::fromJsonToVal(parse(R"({"enabled": true, "noOfRfPaths": 0})")),
              (vtx::structs::DeviceConfig{true, 0, 0}));
    // Without "action" the code falls back to ServiceCircular, while the given number 7 is kept.
    EXPECT_EQ(common::typeplate::ServiceCodeConverter::fromJsonToVal(parse(R"({"circular": 7})")),
              (common::typeplate::ServiceCode{7, ActionServiceCode::ServiceCircular}));

    // Sets just the two fields present in the JSON; the comparison thus also requires the others
    // to keep their defaults.
    common::StringTypeplate typeplate;
    typeplate.kMat = "k";
    typeplate.hwCode = "h";
    EXPECT_EQ(common::StringTypeplateConverter::fromJsonToVal(parse(R"({"kMat": "k", "hwCode": "h", "other": "o"})")),
              typeplate);
}

TEST_F(StructureReading, ListsReadNullAsEmptyAndObjectsAsTheirMemberValues)
{
    EXPECT_TRUE(vtx::logbook::EntriesConverter::fromJsonToVal(Json::Value()).empty());
    EXPECT_TRUE(common::typeplate::ServiceCodeVectorConverter::fromJsonToVal(Json::Value()).empty());
    EXPECT_TRUE(vtx::arrays::VectorDeviceConfigConverter::fromJsonToVal(parse("[]")).empty());

    // jsoncpp keeps object members sorted by key, so "a" comes before "b" although it is written
    // second, and the result starts with code 1. The member names themselves are dropped.
    const auto codes = common::typeplate::ServiceCodeVectorConverter::fromJsonToVal(
        parse(R"({"b": {"circular": 2, "action": "AllLikeAction2"}, "a": {"circular": 1}})"));
    EXPECT_EQ(codes, (common::typeplate::ServiceCodeVector{{1, ActionServiceCode::ServiceCircular},
                                                           {2, ActionServiceCode::AllLikeAction2}}));

    // The second element has a serial number alone, which shows that defaults apply per element
    // and nothing is carried over from the one before.
    const auto connections = vtx::arrays::VectorUnitConnectionConverter::fromJsonToVal(parse(
        R"([{"serialNumber": "100001", "ipAddress": "fd00::1", "hostname": "u1", "generation": "VTx930"},
            {"serialNumber": "100002"}])"));
    EXPECT_EQ(connections, (vtx::arrays::VectorUnitConnection{{"100001", "fd00::1", "u1", Generation::VTx930},
                                                              {"100002", "", "", Generation::Unknown}}));
    // A missing generation becomes Unknown silently; a record is written for a text that is
    // present but not known.
    EXPECT_EQ(m_logging.count(refusalText), 0u);
}

// A value of a JSON kind the field's conversion does not take is refused by
// jsoncpp itself, without an error record: the storage form of a stamped
// entry ("value" a string) among them.
TEST_F(StructureReading, WrongJsonKindsAreRefusedByJsoncppWithoutRecord)
{
    // The lambdas drop the converted value, since these cases are about the exception alone.
    const auto entry = [](const Json::Value& json) { vtx::structs::LogbookEntryConverter::fromJsonToVal(json); };
    const auto stamped = [](const Json::Value& json) { vtx::logbook::EntryConverter::fromJsonToVal(json); };
    const struct
    {
        const char* input;
        std::function<void(const Json::Value&)> read;
        // Part of jsoncpp's own message. For example, 1.5e30 is a number but lies beyond 2^64,
        // about 1.8e19, so it is out of range, whereas the string "100" is not converted at all.
        const char* message;
    } cases[] = {
        {R"({"code": -1})", entry, "out of UInt64 range"},
        {R"({"code": "100"})", entry, "not convertible to UInt64"},
        {R"({"code": 1.5e30})", entry, "out of UInt64 range"},
        {R"({"details": {"params": {"bus": 1}}})", entry, "not convertible to string"},
        {R"({"details": {"unit": "1"}})", entry, "not convertible to Int64"},
        {R"({"details": [1]})", entry, "requires objectValue"},
        {R"([{"type": "E"}])", entry, "requires objectValue"},
        {R"({"value": "{\"type\":\"E\",\"code\":1}"})", stamped, "requires objectValue"},
        {R"({"value": {}, "timestamp": {"sinceEpochInNs": -5}})", stamped, "out of UInt64 range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        try {
            c.read(parse(c.input));
            ADD_FAILURE() << "not refused";
        } catch (const Json::LogicError& e) {
            // Only Json::LogicError is caught; a different exception type leaves the loop and
            // fails the test.
            EXPECT_THAT(e.what(), HasSubstr(c.message));
        }
    }
    // The log is not reset between the cases, so this one count covers them all.
    EXPECT_EQ(m_logging.count(refusalText), 0u);
}

// Reading stops at the first failing key: an entry with two bad texts, or a
// list with two bad elements, writes one record, for the first.
TEST_F(StructureReading, BadEnumerationTextsWriteOneRecordForTheFirst)
{
    const struct
    {
        const char* input;
        std::function<void(const Json::Value&)> read;
        // The text the record must name. In the second case "E" is read successfully, so the
        // record belongs to the generation "vtx930", which differs from a known one only in case.
        const char* refused;
    } cases[] = {
        {R"({"type": "X", "code": 1, "details": {"generation": "Y"}})",
         [](const Json::Value& json) { vtx::structs::LogbookEntryConverter::fromJsonToVal(json); }, "X"},
        {R"({"type": "E", "details": {"generation": "vtx930"}})",
         [](const Json::Value& json) { vtx::structs::LogbookEntryConverter::fromJsonToVal(json); }, "vtx930"},
        {R"({"value": {"type": "e"}, "timestamp": {"sinceEpochInNs": -1}})",
         [](const Json::Value& json) { vtx::logbook::EntryConverter::fromJsonToVal(json); }, "e"},
        {R"([{"generation": "A"}, {"generation": "B"}])",
         [](const Json::Value& json) { vtx::arrays::VectorUnitConnectionConverter::fromJsonToVal(json); }, "A"},
        {R"([{"circular": 1, "action": "partiallyExecuted"}])",
         [](const Json::Value& json) { common::typeplate::ServiceCodeVectorConverter::fromJsonToVal(json); },
         "partiallyExecuted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        // Without the reset the second case would count two records, its own and that of the
        // first.
        m_logging.reset();
        // The exception type also shows the reading order: in the "e" case the negative timestamp
        // would raise Json::LogicError if it were read before the type.
        EXPECT_THROW(c.read(parse(c.input)), tarvel::system::LogicError);
        const std::string output = m_logging.output();
        EXPECT_EQ(m_logging.count(refusalText), 1u) << output;
        // The closing line break makes the match cover the whole refused text, so a longer text
        // that merely begins with "e" does not pass.
        EXPECT_THAT(output, HasSubstr(refusalText + std::string(c.refused) + "\n"));
    }
}

} // namespace
} // namespace tarvel::vop::test

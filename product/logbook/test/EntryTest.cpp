/*
 * Tests how an Entry is built from a code and a text, how it is written as a short text, a full
 * stream and a log record, and how LogbookEntryCreator stamps it. The helpers located and
 * withGeneration return altered copies, so each case can be written as one expression. Values
 * outside the enumerations and codes above 32 bits are used on purpose to pin down the fallbacks.
 */
#include "lgb/Entry.h"

#include <sstream>

#include <gtest/gtest.h>

#include "LogbookRedis.h"
#include "lgb/LogbookEntryCreator.h"
#include "lgb/Timestamp.h"
#include "lgb/code/Codes.h"

namespace lgb::test {
namespace {

using tarvel::vop::vtx::enums::Generation;
using tarvel::vop::vtx::enums::LogbookEntryType;
using tarvel::vop::vtx::structs::LogbookEntry;

// The device comes before the unit. Both have the same type, so swapped arguments would compile
// unnoticed.
Entry located(Entry entry, std::int64_t device, std::int64_t unit)
{
    entry.details.device = device;
    entry.details.unit = unit;
    return entry;
}

// Takes a plain number so that a test can also set a generation that has no name, such as 5.
Entry withGeneration(Entry entry, unsigned generation)
{
    entry.details.generation = static_cast<Generation>(generation);
    return entry;
}

TEST(Entry, TakesTypeAndNumberOfItsCodeAndLeavesUnitAndDeviceUnset)
{
    const Entry warning(code::W102(), "");
    // Viewed as its base, the entry can be compared with a LogbookEntry written out field by
    // field.
    EXPECT_EQ(static_cast<const LogbookEntry&>(warning),
              (LogbookEntry{.type = LogbookEntryType::warning,
                            .code = 102,
                            .description = "",
                            .details = {.unit = -1, .device = -1, .params = "", .generation = Generation::VTx930}}));
    EXPECT_FALSE(isServiceOnly(warning));

    // With a numbered code the second argument goes to the parameters and the description stays
    // empty.
    const Entry coded(code::E100(), R"({"bus":0,"module":3})");
    EXPECT_EQ(coded.details.params, R"({"bus":0,"module":3})");
    EXPECT_EQ(coded.description, "");

    // With a service code the same argument becomes the description and the parameters stay empty.
    const Entry service(code::WService(), "fan replaced");
    EXPECT_EQ(service.type, LogbookEntryType::warning);
    EXPECT_EQ(service.code, 0u);
    EXPECT_EQ(service.description, "fan replaced");
    EXPECT_EQ(service.details.params, "");
    EXPECT_TRUE(isServiceOnly(service));
}

TEST(Entry, IsServiceOnlyLooksAtTheLowThirtyTwoBitsOfTheCode)
{
    LogbookEntry entry;
    // 2^32 is not 0, but its low 32 bits are, so the entry counts as service-only.
    entry.code = std::uint64_t{1} << 32;
    EXPECT_TRUE(isServiceOnly(entry));
    entry.code = 5;
    EXPECT_FALSE(isServiceOnly(entry));
}

TEST(Entry, DescriptionEndsWithAFullStopForInfoOnly)
{
    EXPECT_EQ(descriptionEnd(LogbookEntryType::info), ".");
    EXPECT_EQ(descriptionEnd(LogbookEntryType::warning), "!");
    EXPECT_EQ(descriptionEnd(LogbookEntryType::error), "!");
    // A type without a name ends like an error.
    EXPECT_EQ(descriptionEnd(static_cast<LogbookEntryType>(7)), "!");
}

TEST(EntryStr, WritesCodeDeviceUnitGenerationDescriptionAndParametersInThatOrder)
{
    LogbookEntry highBits = Entry(code::I20());
    // The code is now 4294967316, yet the short text shows only the low 32 bits, "I20".
    highBits.code |= std::uint64_t{1} << 32;
    LogbookEntry noType = Entry(code::E100());
    // Type 3 has no letter, so only "100" is expected.
    noType.type = static_cast<LogbookEntryType>(3);

    // Unset units and devices and the default generation VTx930 are left out. Generation 5 has no
    // name but still leaves its separating blank, hence "E100 " with a blank at the end. The
    // description is put in quotes without escaping, so quotes and backslashes inside it appear as
    // they are.
    const std::pair<LogbookEntry, std::string> cases[] = {
        {located(Entry(code::E100()), 0, 1), "E100 device=0 unit=1"},
        {Entry(code::E100()), "E100"},
        {withGeneration(Entry(code::E100()), 0), "E100 Unknown"},
        {withGeneration(Entry(code::E100()), 1), "E100 VTA520"},
        {withGeneration(Entry(code::E100()), 5), "E100 "},
        {located(Entry(code::W7()), 3, -1), "W7 device=3"},
        {located(Entry(code::W7()), -1, 4), "W7 unit=4"},
        {Entry(code::IService(), R"(said "hi" \o/)"), R"(I "said "hi" \o/")"},
        {Entry(code::E100(), R"({"bus":0,"module":3})"), R"(E100 {"bus":0,"module":3})"},
        {highBits, "I20"},
        {noType, "100"},
    };
    for (const auto& [entry, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(entryStr(entry), text);
    }

    // Sets each part at once to fix their order, including a description next to parameters, which
    // the constructor alone would not produce.
    Entry everything = withGeneration(located(Entry(code::I20(), R"({"on":true})"), 2, 3), 1);
    everything.description = "d";
    EXPECT_EQ(entryStr(everything), R"(I20 device=2 unit=3 VTA520 "d" {"on":true})");
}

// Unlike entryStr, the stream operator leaves nothing out: -1, empty texts and the default
// generation are written too, and the unit comes before the device.
TEST(EntryStream, WritesEveryField)
{
    std::ostringstream out;
    out << located(Entry(code::E100(), R"({"on":true})"), 0, 1);
    EXPECT_EQ(out.str(),
              R"(type: E - code: 100 - description:  - details: unit: 1 - device: 0 - params: {"on":true} - )"
              "generation: VTx930");

    std::ostringstream service;
    service << withGeneration(located(Entry(code::IService(), "text"), -1, -1), 0);
    EXPECT_EQ(service.str(),
              "type: I - code: 0 - description: text - details: unit: -1 - device: -1 - params:  - generation: Unknown");
}

TEST(EntryLog, LogsAtTheLevelOfTheEntryType)
{
    LogbookEntry noType = Entry(code::E100());
    // An entry with an unknown type must be logged at the error level.
    noType.type = static_cast<LogbookEntryType>(3);
    const std::pair<LogbookEntry, std::string> cases[] = {
        {Entry(code::I20()), "[info   ] "},
        {Entry(code::W7()), "[warning] "},
        {Entry(code::E100()), "[error  ] "},
        {noType, "[error  ] "},
    };
    for (const auto& [entry, level] : cases) {
        SCOPED_TRACE(entryStr(entry));
        // A new capture per entry keeps the count of records below to this one call.
        LogCapture logs;
        entryLog(entry);
        const std::string out = logs.output();
        const auto line = out.find("libKxVTxLogbook: " + entryStr(entry) + "\n");
        ASSERT_NE(line, std::string::npos) << out;
        // Searches backwards from the entry text, because the level stands before it in the
        // record.
        EXPECT_NE(out.rfind(level, line), std::string::npos) << out;
        // The only line break is the last character, which shows that a single record was written.
        EXPECT_EQ(out.find('\n'), out.size() - 1) << "one record: " << out;
    }
}

TEST(LogbookEntryCreator, StampsACopyOrAServiceEntryWithTheTimeOfTheCall)
{
    const Entry entry = located(Entry(code::W7(), R"({"on":false})"), 1, 2);
    // The times taken before and after bracket the three calls. The limits are inclusive, since
    // neighbouring clock readings can be equal.
    const auto before = timestamp::now();
    const auto stamped = LogbookEntryCreator::create(entry);
    const auto service = LogbookEntryCreator::createServiceOnly("board exchanged", code::EService());
    const auto base = createBaseEntry();
    const auto after = timestamp::now();

    EXPECT_EQ(stamped.value, entry);
    EXPECT_EQ(service.value, Entry(code::EService(), "board exchanged"));
    EXPECT_EQ(service.value.description, "board exchanged");
    // The base entry carries a time but an otherwise default value.
    EXPECT_EQ(base.value, LogbookEntry{});
    for (const auto* result : {&stamped, &service, &base}) {
        EXPECT_GE(result->timestamp.sinceEpochInNs, before.sinceEpochInNs);
        EXPECT_LE(result->timestamp.sinceEpochInNs, after.sinceEpochInNs);
        EXPECT_GE(result->timestamp.sinceStartUpInNs, before.sinceStartUpInNs);
        EXPECT_LE(result->timestamp.sinceStartUpInNs, after.sinceStartUpInNs);
        // The offset is a text such as "+0100", so it is compared for equality and not for order.
        EXPECT_EQ(result->timestamp.localTimeOffset, before.localTimeOffset);
    }
}

} // namespace
} // namespace lgb::test

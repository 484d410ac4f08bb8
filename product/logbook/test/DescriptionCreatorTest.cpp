// Descriptions of fetched entries for the customer and the service logbook.

#include <string>

#include <gtest/gtest.h>

#include "LogbookRedis.h"
#include "lgb/DescriptionCreator.h"

namespace lgb::test {
namespace {

using tarvel::vop::vtx::enums::Generation;
using tarvel::vop::vtx::enums::LogbookEntryType;
using tarvel::vop::vtx::structs::LogbookEntry;

// A unit or device of -1 means "not set" and leaves that part out of the prefix. The defaults give
// a VTx930 entry without parameters or stored description.
LogbookEntry entry(LogbookEntryType type, std::uint64_t code, std::int64_t unit, std::int64_t device,
                   std::string params = "", Generation generation = Generation::VTx930, std::string description = "")
{
    return LogbookEntry{.type = type,
                        .code = code,
                        .description = std::move(description),
                        .details = {.unit = unit, .device = device, .params = std::move(params), .generation = generation}};
}

// One entry with the result expected from each creator; customerShows is the value
// DescriptionCreator::create must return.
struct Case
{
    const char* name;
    LogbookEntry entry;
    bool customerShows;
    std::string customerText; // when shown
    std::string serviceText;  // the service logbook shows every case here
};

TEST(DescriptionCreator, DescribesEntriesForBothLogbooks)
{
    const auto E = LogbookEntryType::error;
    const auto W = LogbookEntryType::warning;
    const auto I = LogbookEntryType::info;
    // For VTA520 entries the description comes from these parameters: the product name first, then
    // the text.
    const std::string vta520 = R"({"typeProduct":"VTA520","text":"Overtemperature"})";
    // In the case on the low 32 bits, unit 4294967297 is 2^32 + 1, so the prefix reads "Unit 1".
    // The VTA520 entry of code 0 gives the service logbook only its prefix, because a service text
    // is taken from the stored description, which is empty here. Without a typeProduct the product
    // reads "VTA930". A service remark is appended for the service logbook only.
    const Case cases[] = {
        {"prefix with device and unit", entry(I, 20, 1, 0), true, "Device 0, Unit 1: System restarted.",
         "Device 0, Unit 1: System restarted."},
        {"no prefix", entry(W, 19, -1, -1), true, "RF can not be activated with open Interlock!",
         "RF can not be activated with open Interlock!"},
        {"device only", entry(E, 28, -1, 2), true, "Device 2: Inconsistent firmware versions!",
         "Device 2: Inconsistent firmware versions!"},
        {"unit only", entry(E, 28, 3, -1), true, "Unit 3: Inconsistent firmware versions!",
         "Unit 3: Inconsistent firmware versions!"},
        {"low 32 bits of the unit", entry(E, 28, 4294967297LL, -1), true, "Unit 1: Inconsistent firmware versions!",
         "Unit 1: Inconsistent firmware versions!"},
        {"stored description rebuilt", entry(I, 20, -1, -1, "", Generation::Unknown, "stale text"), true,
         "System restarted.", "System restarted."},
        {"unknown number", entry(E, 2, -1, -1), true, "unknown entry!", "unknown entry!"},
        {"VTA520 entry", entry(E, 5, 1, -1, vta520, Generation::VTA520), true, "Unit 1: VTA520 Overtemperature",
         "Unit 1: VTA520 Overtemperature"},
        // The service logbook reads every code 0 as a service text, whatever
        // the generation; the customer logbook shows it as a VTA520 text.
        {"VTA520 entry of code 0", entry(E, 0, 1, -1, vta520, Generation::VTA520), true,
         "Unit 1: VTA520 Overtemperature", "Unit 1: "},
        {"VTA520 default product", entry(I, 7, -1, -1, R"({"text":"t"})", Generation::VTA520), true, "VTA930 t",
         "VTA930 t"},
        {"service remark", entry(E, 67, -1, -1, R"({"bus":0,"module":1,"service":"cable checked"})"), true,
         "Invalid device cfg! Wrong amplifier 1 on bus 0!",
         "Invalid device cfg! Wrong amplifier 1 on bus 0! cable checked"},
        {"service-only entry", entry(I, 0, 1, -1, "", Generation::VTx930, "Fan replaced"), false, "",
         "Unit 1: Fan replaced"},
        {"service-only entry of unknown generation", entry(W, 0, -1, -1, "", Generation::Unknown, "Calibrated"),
         false, "", "Calibrated"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // create writes its result into the entry it is given, so each creator gets a fresh copy.
        // Otherwise the service creator would start from the customer's text, which matters for
        // service-only entries, where the stored description is the content.
        LogbookEntry customer = c.entry;
        EXPECT_EQ(DescriptionCreator().create(customer), c.customerShows);
        // For a rejected entry only the return value is checked, not what the description holds
        // afterwards.
        if (c.customerShows) {
            EXPECT_EQ(customer.description, c.customerText);
        }
        LogbookEntry service = c.entry;
        EXPECT_TRUE(ServiceDescriptionCreator().create(service));
        EXPECT_EQ(service.description, c.serviceText);
    }
}

// A rejected entry makes create return false and leaves a log record, without an exception
// reaching the caller. The three cases are a service-only entry, a parameter text that names no
// enumerator, and an unknown product type.
TEST(DescriptionCreator, RejectedEntriesAreLoggedAtError)
{
    const struct
    {
        const char* name;
        LogbookEntry entry;
        // Only a part of the expected record: enough to tell which step rejected the entry,
        // without fixing the rest of the wording.
        std::string record;
    } cases[] = {
        {"service only", entry(LogbookEntryType::error, 0, 1, 0, "", Generation::VTx930, "x"),
         "createVTx entry is service only: "},
        {"unknown enumeration text", entry(LogbookEntryType::info, 127, -1, -1, R"({"interlockMode":"manual"})"),
         "createVTx "},
        {"unknown product type", entry(LogbookEntryType::error, 0, -1, -1, R"({"typeProduct":"VTX1"})",
                                       Generation::VTA520),
         "create520 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Created anew for each case and before create runs, so that the record looked for belongs
        // to this case.
        LogCapture log;
        LogbookEntry e = c.entry;
        EXPECT_FALSE(DescriptionCreator().create(e));
        EXPECT_TRUE(log.contains(c.record)) << log.output();
    }
    // The service logbook rejects a coded entry for the same reasons.
    LogbookEntry e = cases[1].entry;
    // Uses the second case, because the first is a service-only entry, which this creator accepts.
    EXPECT_FALSE(ServiceDescriptionCreator().create(e));
}

// A parameter of the wrong JSON type, here text where the bus number belongs, is not turned into a
// false return: the exception leaves create. Callers have to expect both outcomes.
TEST(DescriptionCreator, JsonTypeMismatchLeavesCreate)
{
    LogbookEntry e = entry(LogbookEntryType::error, 67, -1, -1, R"({"bus":"zero"})");
    EXPECT_THROW(DescriptionCreator().create(e), std::exception);
}

TEST(DescriptionCreator, PrefixPieces)
{
    // The flag alone decides whether the number is written. A negative number with the flag set
    // still prints, so leaving out unset values is up to the caller.
    EXPECT_EQ(getStr(false, 5), "");
    EXPECT_EQ(getStr(true, -5), "-5");
    // The device is the first argument and the unit the second. An empty string drops its part
    // together with the separating comma.
    EXPECT_EQ(createString("1", "2"), "Device 1, Unit 2: ");
    EXPECT_EQ(createString("1", ""), "Device 1: ");
    EXPECT_EQ(createString("", "2"), "Unit 2: ");
    EXPECT_EQ(UnitDeviceDescriptionCreator::create(entry(LogbookEntryType::info, 1, -1, -1)), "");
}

} // namespace
} // namespace lgb::test

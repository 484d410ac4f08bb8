/*
 * Compares the JSON converters with fixed golden texts in both directions: a value must give
 * exactly the expected text, and that text must read back as an equal value. The entry tests start
 * from errorEntry(), which returns a fresh value on each call, so a test may change its copy
 * without touching the others. Later tests cover the edges: text that does not parse reads as a
 * zero value, while an enumerator without a text makes the writing throw LogicError. The tests
 * need no order among themselves.
 */
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TarvelVop/converter/common/StringTypeplateConverter.h"
#include "TarvelVop/converter/common/typeplate/ServiceCodeVectorConverter.h"
#include "TarvelVop/converter/vtx/arrays/VectorDeviceConfigConverter.h"
#include "TarvelVop/converter/vtx/arrays/VectorUnitConnectionConverter.h"
#include "TarvelVop/converter/vtx/enums/GenerationConverter.h"
#include "TarvelVop/converter/vtx/enums/OperatingClassConverter.h"
#include "TarvelVop/converter/vtx/enums/OutputModeConverter.h"
#include "TarvelVop/converter/vtx/enums/TypeProductConverter.h"
#include "TarvelVop/converter/vtx/logbook/EntriesConverter.h"
#include "TarvelVop/converter/vtx/structs/LogbookEntryConverter.h"

#include "TarvelVop/test/GoldenJsonTexts.h"

#include "LogCapture.h"

namespace tarvel::vop::test {
namespace {

using common::typeplate::ActionServiceCode;
using vtx::enums::Generation;
using vtx::enums::LogbookEntryType;

// Base value of the entry tests. It has to stay equal to what errorEntryJson spells out, and it is
// also the entry inside the stamped golden text, so a changed field here breaks both comparisons.
vtx::structs::LogbookEntry errorEntry()
{
    // Filled by position; the inner braces are the entry's `details`, with the generation last.
    return {LogbookEntryType::error, 100, "", {1, 0, "", Generation::VTx930}};
}

TEST(JsonText, ErrorEntryIsWrittenInMemberNameOrder)
{
    // The whole text is compared, so key order and spacing count as much as the values.
    EXPECT_EQ(vtx::structs::LogbookEntryConverter::fromValToJson(errorEntry()), errorEntryJson);
    EXPECT_EQ(vtx::structs::LogbookEntryConverter::fromJsonToVal(std::string(errorEntryJson)), errorEntry());
}

TEST(JsonText, StampedEntryAndListsAreWrittenAndReadBack)
{
    // The first stamp number lies above 2^53, so a converter that passed it through a double would
    // lose its last digits and fail here.
    const vtx::logbook::Entry stamped{errorEntry(), {1700000000123456789ull, 987654321ull, "+0100"}};
    const std::string stampedText(stampedEntryJson);
    EXPECT_EQ(vtx::logbook::EntryConverter::fromValToJson(stamped), stampedText);
    EXPECT_EQ(vtx::logbook::EntryConverter::fromJsonToVal(stampedText), stamped);
    // A list is the entry texts between brackets with no space added, so the expected text can be
    // built from the single entry's.
    EXPECT_EQ(vtx::logbook::EntriesConverter::fromValToJson({stamped}), "[" + stampedText + "]");
    EXPECT_EQ(vtx::logbook::EntriesConverter::fromJsonToVal("[" + stampedText + "]"), vtx::logbook::Entries{stamped});

    // A default Json::Value is null, so a list converter that merely appended its elements would
    // write "null" for an empty list.
    EXPECT_EQ(vtx::logbook::EntriesConverter::fromValToJson({}), "[]");
    EXPECT_EQ(common::typeplate::ServiceCodeVectorConverter::fromValToJson({}), "[]");
    EXPECT_EQ(vtx::arrays::VectorUnitConnectionConverter::fromValToJson({}), "[]");
    EXPECT_EQ(vtx::arrays::VectorDeviceConfigConverter::fromValToJson({}), "[]");
}

// Parameter texts that hold JSON stay one escaped string, never an object.
TEST(JsonText, ParameterTextHoldingJsonStaysAString)
{
    auto entry = errorEntry();
    entry.details.params = R"({"bus":1,"module":2})";
    const std::string text = vtx::structs::LogbookEntryConverter::fromValToJson(entry);
    // In a raw literal the backslashes are real characters: the expected text holds \" wherever
    // the parameter text has a plain quote.
    EXPECT_THAT(text, ::testing::HasSubstr(R"("params":"{\"bus\":1,\"module\":2}")"));
    // Reading removes that one level of escaping and must not parse the inner text, or the entry
    // would not compare equal.
    EXPECT_EQ(vtx::structs::LogbookEntryConverter::fromJsonToVal(text), entry);
}

TEST(JsonText, TypeplateOfEmptyTextsHasAllThirteenKeys)
{
    const std::string text(emptyTypeplateJson);
    EXPECT_EQ(common::StringTypeplateConverter::fromValToJson({}), text);
    EXPECT_EQ(common::StringTypeplateConverter::fromJsonToVal(text), common::StringTypeplate{});

    // All thirteen texts differ, so a key read into the wrong field shows up; the default
    // typeplate above could not reveal that.
    const common::StringTypeplate filled{"Velmora", "VTA930", "1234.5678.02", "02", "100123", "2024-03",
                                         "03", "7", "12", "T1", "1234.5678.02-02", "K9", "01.02"};
    EXPECT_EQ(common::StringTypeplateConverter::fromJsonToVal(
                  common::StringTypeplateConverter::fromValToJson(filled)),
              filled);
}

TEST(JsonText, ServiceCodeKeepsItsFull64BitCircular)
{
    // 4294967297 is 2^32 + 1. Cut to 32 bits it would become 1, so the golden text matches only if
    // the full width is kept.
    const common::typeplate::ServiceCodeVector codes{{4294967297ull, ActionServiceCode::PartiallyExecuted}};
    const std::string text(serviceCodesJson);
    EXPECT_EQ(common::typeplate::ServiceCodeVectorConverter::fromValToJson(codes), text);
    EXPECT_EQ(common::typeplate::ServiceCodeVectorConverter::fromJsonToVal(text), codes);
}

TEST(JsonText, UnitConnectionsAndDeviceConfigsAreWrittenAndReadBack)
{
    const vtx::arrays::VectorUnitConnection connections{{"100123", "192.168.0.11", "vtx-unit-1", Generation::VTx930}};
    const std::string text(unitConnectionsJson);
    EXPECT_EQ(vtx::arrays::VectorUnitConnectionConverter::fromValToJson(connections), text);
    EXPECT_EQ(vtx::arrays::VectorUnitConnectionConverter::fromJsonToVal(text), connections);

    // The two numbers of the first configuration differ, and so do the two flags, which exposes
    // swapped members or swapped elements.
    const vtx::arrays::VectorDeviceConfig configs{{true, 4, 2}, {false, 1, 1}};
    const std::string configsText(deviceConfigsJson);
    EXPECT_EQ(vtx::arrays::VectorDeviceConfigConverter::fromValToJson(configs), configsText);
    EXPECT_EQ(vtx::arrays::VectorDeviceConfigConverter::fromJsonToVal(configsText), configs);
}

// Text that is not JSON reads like null: the zero value, enumerator 0. An
// enumeration's text form is a JSON string, quotes included.
TEST(JsonText, TextThatIsNotJsonReadsAsTheZeroValue)
{
    EXPECT_EQ(vtx::structs::LogbookEntryConverter::fromJsonToVal(std::string("not json {")),
              vtx::structs::LogbookEntry{});
    // Both brackets are there but in the wrong order, so the text does not parse and the list
    // comes back empty.
    EXPECT_TRUE(vtx::logbook::EntriesConverter::fromJsonToVal(std::string("][")).empty());
    // The converter also has an overload for Json::Value, to which a literal converts just as
    // well; the explicit std::string selects the one that parses text.
    EXPECT_EQ(vtx::enums::GenerationConverter::fromJsonToVal(std::string(R"("VTx930")")), Generation::VTx930);
    EXPECT_EQ(vtx::enums::TypeProductConverter::fromJsonToVal(std::string("")), vtx::enums::TypeProduct::VTA930);
    EXPECT_EQ(vtx::enums::TypeProductConverter::fromValToJson(vtx::enums::TypeProduct::VTA520), R"("VTA520")");
}

// An entry type or generation without a text stops the writing: nothing is
// returned and nothing is logged. The same for the parameter enumerations.
TEST(JsonText, WritingAValueWithoutTextThrowsWithoutRecord)
{
    // Must exist before the first conversion: it enables every log level, without which the check
    // at the end could pass just because nothing was recorded.
    LogCapture logging;
    auto badType = errorEntry();
    // 3 has no text in either enumeration. Each bad entry has a single wrong field, so each throw
    // can be traced to that field.
    badType.type = static_cast<LogbookEntryType>(3);
    auto badGeneration = errorEntry();
    badGeneration.details.generation = static_cast<Generation>(3);

    EXPECT_THROW(vtx::structs::LogbookEntryConverter::fromValToJson(badType), tarvel::system::LogicError);
    EXPECT_THROW(vtx::structs::LogbookEntryConverter::fromValToJson(badGeneration), tarvel::system::LogicError);
    // The bad generation sits inside the details of an entry inside a list; the exception has to
    // come through all these levels unchanged.
    EXPECT_THROW(vtx::logbook::EntriesConverter::fromValToJson({{badGeneration, {}}}), tarvel::system::LogicError);
    // A valid enumerator goes first, so that the throw for 10 is down to the value and not to the
    // converter as a whole.
    EXPECT_EQ(vtx::enums::OperatingClassConverter::fromValToJson(vtx::enums::OperatingClass::A), R"("A")");
    EXPECT_THROW(vtx::enums::OperatingClassConverter::fromValToJson(static_cast<vtx::enums::OperatingClass>(10)),
                 tarvel::system::LogicError);
    EXPECT_EQ(vtx::enums::OutputModeConverter::fromValToJson(vtx::enums::OutputMode::Power), R"("Power")");
    EXPECT_THROW(vtx::enums::OutputModeConverter::fromValToJson(static_cast<vtx::enums::OutputMode>(11)),
                 tarvel::system::LogicError);
    EXPECT_THAT(logging.output(), ::testing::Not(::testing::HasSubstr("No valid conversion")));
}

} // namespace
} // namespace tarvel::vop::test

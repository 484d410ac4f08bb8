/*
 * Runs one table of enumeration converters through the same set of checks, so a new converter
 * needs only a new row. Each row pairs the expected texts with two functions that reduce the
 * converter to plain numbers, and the tests loop over the rows without knowing the enumeration
 * types. Decoding is checked for table texts, empty and null input, refused texts and JSON
 * containers; encoding is checked for the table numbers and the first number past them. The
 * fixture's log capture lets each test also check whether a refusal left a record.
 */
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <boost/exception/get_error_info.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TarvelVop/converter/common/typeplate/ActionServiceCodeConverter.h"
#include "TarvelVop/converter/vtx/enums/GenerationConverter.h"
#include "TarvelVop/converter/vtx/enums/InterlockModeConverter.h"
#include "TarvelVop/converter/vtx/enums/LogbookEntryTypeConverter.h"
#include "TarvelVop/converter/vtx/enums/OperatingClassConverter.h"
#include "TarvelVop/converter/vtx/enums/OutputModeConverter.h"
#include "TarvelVop/converter/vtx/enums/SystemConfigRoleConverter.h"
#include "TarvelVop/converter/vtx/enums/TypeProductConverter.h"

#include "LogCapture.h"

namespace tarvel::vop::test {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;

// One enumeration with a converter: its texts in number order, as the
// interfaces carry them, and texts it must refuse.
struct EnumCase
{
    // Must equal the converter's class name exactly: besides labelling traces, it is matched
    // against the header name and the function signature stored in the exception.
    std::string converter;
    // The position is the expected number, so order matters: in the GenerationConverter row
    // "VTx930" stands at index 2 and must decode to 2.
    std::vector<std::string> texts;
    std::vector<std::string> refused;
    std::function<std::uint32_t(const Json::Value&)> decode;
    std::function<Json::Value(std::uint32_t)> encode;
};

// Erases the enumeration type: both lambdas capture nothing and reach the converter through the
// template argument, so rows for different enumerations fit in one vector.
template <class Converter>
EnumCase enumCase(std::string converter, std::vector<std::string> texts, std::vector<std::string> refused)
{
    return EnumCase{
        std::move(converter), std::move(texts), std::move(refused),
        [](const Json::Value& json) { return static_cast<std::uint32_t>(Converter::fromJsonToVal(json)); },
        [](std::uint32_t number) {
            // The cast accepts a number without an enumerator, which is how the past-the-end test
            // gets such a value into the converter.
            return Converter::fromValToJsonValue(static_cast<typename Converter::type>(number));
        }};
}

std::vector<EnumCase> enumCases()
{
    using namespace vtx::enums;
    using common::typeplate::ActionServiceCodeConverter;
    return {
        enumCase<GenerationConverter>("GenerationConverter", {"Unknown", "VTA520", "VTx930"},
                                      {"vtx930", "unknown", "VTX930"}),
        enumCase<LogbookEntryTypeConverter>("LogbookEntryTypeConverter", {"I", "W", "E"},
                                            {"i", "w", "info", "error"}),
        enumCase<TypeProductConverter>("TypeProductConverter", {"VTA930", "VTL930", "VTA410", "VTA520"},
                                       {"vta520", "VTA520 "}),
        enumCase<OperatingClassConverter>(
            "OperatingClassConverter",
            {"AB", "step1", "step2", "step3", "step4", "step5", "step6", "step7", "step8", "A"},
            {"a", "Step1", "step9"}),
        enumCase<OutputModeConverter>("OutputModeConverter",
                                      {"VSWR", "increased1", "increased2", "increased3", "increased4",
                                       "increased5", "increased6", "increased7", "increased8",
                                       "increased9", "Power"},
                                      {"power", "vswr", "increased10"}),
        enumCase<InterlockModeConverter>("InterlockModeConverter", {"interactive", "automatic"},
                                         {"Automatic"}),
        enumCase<SystemConfigRoleConverter>("SystemConfigRoleConverter", {"unit", "device"},
                                            {"Unit", " unit"}),
        enumCase<ActionServiceCodeConverter>(
            "ActionServiceCodeConverter",
            {"ServiceCircular", "PartiallyExecuted", "AllLikeAction2", "AllLikeAction2And3"},
            {"servicecircular", "AllLikeAction3"}),
    };
}

class EnumerationConverter : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture for each test, so the counts start afresh there; within one
    // test they add up over the rows unless reset() is called.
    LogCapture m_logging;
};

TEST_F(EnumerationConverter, DecodesAndEncodesEveryTextOfTheTable)
{
    for (const EnumCase& c : enumCases()) {
        for (std::uint32_t number = 0; number < c.texts.size(); ++number) {
            SCOPED_TRACE(c.converter + " " + c.texts[number]);
            EXPECT_EQ(c.decode(Json::Value(c.texts[number])), number);
            EXPECT_EQ(c.encode(number), Json::Value(c.texts[number]));
        }
    }
    EXPECT_EQ(m_logging.count(refusalText), 0u);
}

TEST_F(EnumerationConverter, DecodesTheEmptyTextAndNullAsEnumeratorZero)
{
    for (const EnumCase& c : enumCases()) {
        SCOPED_TRACE(c.converter);
        EXPECT_EQ(c.decode(Json::Value("")), 0u);
        // A default-constructed Json::Value is null, which jsoncpp converts to the empty string,
        // so both inputs expect the same result.
        EXPECT_EQ(c.decode(Json::Value()), 0u);
    }
    EXPECT_EQ(m_logging.count(refusalText), 0u);
}

// Wrong case, near misses and numbers (compared as their text "1") are
// refused: one error record with the program's tag, then a LogicError
// without message whose throw location is the converter's own header and
// decoding operation.
TEST_F(EnumerationConverter, RefusesAnyOtherTextWithOneRecordAndLogicError)
{
    for (const EnumCase& c : enumCases()) {
        // Pairs each input with the text expected in the log record, because numbers and booleans
        // are reported in their string form.
        std::vector<std::pair<Json::Value, std::string>> inputs;
        for (const std::string& text : c.refused) {
            inputs.emplace_back(Json::Value(text), text);
        }
        inputs.emplace_back(Json::Value(1), "1");
        inputs.emplace_back(Json::Value(true), "true");

        for (const auto& [json, text] : inputs) {
            SCOPED_TRACE(c.converter + " '" + text + "'");
            // Clears the records of the previous input; otherwise the count of exactly one below
            // would fail from the second input on.
            m_logging.reset();
            try {
                c.decode(json);
                ADD_FAILURE() << "not refused";
            } catch (const tarvel::system::LogicError& e) {
                EXPECT_EQ(tarvel::system::extractErrorMessage(e), "");
                const auto* file = boost::get_error_info<boost::throw_file>(e);
                const auto* function = boost::get_error_info<boost::throw_function>(e);
                // get_error_info returns a null pointer when the exception lacks the item, so
                // these fatal checks must come before the dereferences.
                ASSERT_NE(file, nullptr);
                ASSERT_NE(function, nullptr);
                // Only the end is compared, since the directories in front of the header name
                // depend on the build.
                EXPECT_THAT(std::string(*file), EndsWith(c.converter + ".h"));
                EXPECT_THAT(std::string(*function),
                            HasSubstr(c.converter + "::fromJsonToVal(const Json::Value&)"));
            }
            const std::string output = m_logging.output();
            EXPECT_EQ(m_logging.count(refusalText), 1u) << output;
            // The line break directly after the text proves that the record ends there and that
            // the refused text is quoted unchanged.
            EXPECT_THAT(output, HasSubstr(std::string(KX_LOG_TAG) + ": " + refusalText + text + "\n"));
        }
    }
}

TEST_F(EnumerationConverter, RefusesWithoutRecordWhenErrorRecordsAreDisabled)
{
    namespace log = tarvel::system::log::detail;
    log::setLogLevel(log::logLevel::panic);
    EXPECT_THROW(vtx::enums::GenerationConverter::fromJsonToVal(Json::Value("vtx930")),
                 tarvel::system::LogicError);
    // Reached even if the expectation above fails, because EXPECT_THROW does not leave the test;
    // the level is thus raised again before the test ends.
    log::setLogLevel(log::logLevel::trace);
    EXPECT_EQ(m_logging.count(refusalText), 0u);
}

TEST_F(EnumerationConverter, LeavesArraysAndObjectsToJsoncppWithoutRecord)
{
    for (const EnumCase& c : enumCases()) {
        SCOPED_TRACE(c.converter);
        // This is jsoncpp's own exception type, not the tarvel::system::LogicError used for
        // refused texts; the container fails at its conversion to a string.
        EXPECT_THROW(c.decode(Json::Value(Json::arrayValue)), Json::LogicError);
        EXPECT_THROW(c.decode(Json::Value(Json::objectValue)), Json::LogicError);
    }
    EXPECT_EQ(m_logging.count(refusalText), 0u);
}

TEST_F(EnumerationConverter, RefusesToEncodeOnePastTheLastValueWithoutRecord)
{
    for (const EnumCase& c : enumCases()) {
        SCOPED_TRACE(c.converter);
        // With numbers starting at zero, the size is the first unused one: three texts cover 0 to
        // 2, so 3 must be refused.
        const auto pastLast = static_cast<std::uint32_t>(c.texts.size());
        try {
            c.encode(pastLast);
            ADD_FAILURE() << "not refused";
        } catch (const tarvel::system::LogicError& e) {
            EXPECT_EQ(tarvel::system::extractErrorMessage(e), "");
            const auto* function = boost::get_error_info<boost::throw_function>(e);
            ASSERT_NE(function, nullptr);
            EXPECT_THAT(std::string(*function),
                        HasSubstr(c.converter + "::fromValToJsonValue(const type&)"));
        }
    }
    EXPECT_EQ(m_logging.count(refusalText), 0u);
}

} // namespace
} // namespace tarvel::vop::test

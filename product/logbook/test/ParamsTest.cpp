/*
 * Pins down the exact texts that the params functions return. The first two tests walk a table in
 * a loop: one compares whole JSON texts, the other expects a LogicError and compares its message.
 * The third calls the display functions one by one. The two families treat a stray number
 * differently: createOutputMode refuses 11, while OutputModeStr turns it into "11".
 */
#include "lgb/Params.h"

#include <functional>

#include <gtest/gtest.h>

#include "tarvel/system/Exception.h"

namespace lgb::test {
namespace {

using namespace lgb::params;

TEST(Params, BuildCompactObjectsWithMembersInTheOrderOfTheirNames)
{
    // The builders run while this table is initialised, so an exception from one of them ends the
    // test before the loop starts. Keys are sorted whatever the parameter order:
    // createValueAndService("v", "s") still puts service before value.
    const std::pair<std::string, std::string> cases[] = {
        {createOn(true), R"({"on":true})"},
        {createOn(false), R"({"on":false})"},
        {createWatt(false), R"({"watt":false})"},
        {createGroup(-1), R"({"group":-1})"},
        {createGroup(2147483647), R"({"group":2147483647})"},
        {createFans(true), R"({"ok":true})"},
        {createBusModule(0, 3), R"({"bus":0,"module":3})"},
        {createBusModule(4294967295u, 1), R"({"bus":4294967295,"module":1})"},
        {createVersion("2.1.0"), R"({"version":"2.1.0"})"},
        {createType("PAB"), R"({"type":"PAB"})"},
        {createValue("say \"hi\"\n\x01\\"), R"({"value":"say \"hi\"\n\u0001\\"})"},
        {createService(""), R"({"service":""})"},
        {createBusModuleAndService(1, 2, "fan \"A\""), R"({"bus":1,"module":2,"service":"fan \"A\""})"},
        {createValueAndService("v", "s"), R"({"service":"s","value":"v"})"},
        {createOperatingClass(OperatingClass::step4), R"({"operatingClass":"step4"})"},
        {createOperatingClass(OperatingClass::A), R"({"operatingClass":"A"})"},
        {createPathAndOperatingClass("RF1", OperatingClass::AB), R"({"operatingClass":"AB","path":"RF1"})"},
        {createOutputMode(OutputMode::Power), R"({"outputMode":"Power"})"},
        {createPathAndOutputMode("", OutputMode::increased3), R"({"outputMode":"increased3","path":""})"},
        {createInterlockMode(InterlockMode::interactive), R"({"interlockMode":"interactive"})"},
        {createInterlockMode(InterlockMode::automatic), R"({"interlockMode":"automatic"})"},
        {createRoleWithNr(SystemConfigRole::device, 7), R"({"nr":7,"role":"device"})"},
        {createRoleWithNr(SystemConfigRole::unit, 0), R"({"nr":0,"role":"unit"})"},
    };
    for (const auto& [text, golden] : cases) {
        // Whole texts are compared, so an added space or a changed key order fails as well as a
        // wrong value.
        EXPECT_EQ(text, golden);
    }
}

TEST(Params, ValuesOutsideTheirEnumerationAreRefused)
{
    // Lambdas delay the calls until the try block below; called directly in the table, the first
    // one would throw outside it.
    const std::pair<std::function<std::string()>, std::string> cases[] = {
        {[] { return createOperatingClass(static_cast<OperatingClass>(10)); }, ""},
        {[] { return createPathAndOperatingClass("p", static_cast<OperatingClass>(10)); }, ""},
        {[] { return createOutputMode(static_cast<OutputMode>(11)); }, ""},
        {[] { return createPathAndOutputMode("p", static_cast<OutputMode>(11)); }, ""},
        {[] { return createInterlockMode(static_cast<InterlockMode>(2)); }, "interlock mode 2 has no name"},
        {[] { return createRoleWithNr(static_cast<SystemConfigRole>(2), 1); },
         "system configuration role 2 has no name"},
    };
    for (const auto& [create, message] : cases) {
        SCOPED_TRACE(message);
        try {
            const std::string text = create();
            // Reached only when nothing was thrown. ADD_FAILURE does not leave the test, so the
            // remaining cases still run.
            ADD_FAILURE() << "gave " << text;
        } catch (const tarvel::system::LogicError& e) {
            EXPECT_EQ(tarvel::system::extractErrorMessage(e), message);
        }
    }
}

TEST(Params, DisplayTextsNameTheEndsAndNumberTheSteps)
{
    EXPECT_EQ(OutputModeStr(OutputMode::VSWR), "High VSWR");
    EXPECT_EQ(OutputModeStr(OutputMode::increased1), "1");
    EXPECT_EQ(OutputModeStr(OutputMode::increased9), "9");
    EXPECT_EQ(OutputModeStr(OutputMode::Power), "High Power");
    // A number without a name does not throw here but is shown in decimal.
    EXPECT_EQ(OutputModeStr(static_cast<OutputMode>(11)), "11");
    EXPECT_EQ(OperatingClassStr(OperatingClass::AB), "AB");
    // The display text is the bare step number, whereas the JSON form keeps the enumerator's name,
    // as in "step4".
    EXPECT_EQ(OperatingClassStr(OperatingClass::step1), "1");
    EXPECT_EQ(OperatingClassStr(OperatingClass::step8), "8");
    EXPECT_EQ(OperatingClassStr(OperatingClass::A), "A");
    EXPECT_EQ(OperatingClassStr(static_cast<OperatingClass>(12)), "12");
}

} // namespace
} // namespace lgb::test

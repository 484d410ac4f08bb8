// The texts of every logbook code, compared with a golden list written out
// by hand, and the special cases of empty and odd parameters.

#include <map>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "LogbookRedis.h"
#include "lgb/TextCreator.h"
#include "tarvel/system/Exception.h"

namespace lgb::test {
namespace {

using code::Code;
using tarvel::vop::vtx::enums::LogbookEntryType;

// Every field a text reads, none of them at its zero value.
const std::string params =
    R"({"bus":1,"module":3,"group":2,"on":true,"watt":true,"ok":true,"value":"v7","type":"T9",)"
    R"("version":"1.2","path":"P1","outputMode":"increased3","operatingClass":"step4",)"
    R"("interlockMode":"automatic","role":"device","nr":5})";

// The tail built from module 3 and bus 1 of params. A change to those two values has to be made
// here, in pd, and in the table entries that spell the tail out, such as error 3 or warning 78's
// neighbours in errorTexts.
const std::string amp = "for amplifier 3 on bus 1";
// Same module and bus as amp, but for the power detector wording, which warnings 240 to 243 and a
// few shared texts use.
const std::string pd = "for power detector 3 on bus 1";

// Texts that belong to errors alone, or that errors look up before the shared table. The values
// come from params after conversion: group 2 reads as "RF-Path Group 3" in 270, "increased3" as 3
// in 272, "step4" as 4 in 273, watt true as W in 268, and role "device" with nr 5 as "device 5" in
// 282.
const std::map<unsigned, std::string> errorTexts = {
    {3, "Temperature below average for amplifier 3 on bus 1"},
    {4, "Temperature above average for amplifier 3 on bus 1"},
    {9, "Setting POTI failed for amplifier 3 on bus 1"},
    {10, "Setting to OFF failed for amplifier 3 on bus 1"},
    {13, "Setting to Operate 1 failed for amplifier 3 on bus 1"},
    {15, "Self-Protection occurred for amplifier 3 on bus 1"},
    {17, "RF can not be activated with invalid system cfg"},
    {28, "Inconsistent firmware versions"},
    {62, "Too high driver current " + amp},
    {67, "Invalid device cfg! Wrong amplifier 3 on bus 1"},
    {68, "Invalid device cfg! Wrong power det. 3 on bus 1"},
    {73, "Voltage out of range for power supply 3 on bus 1"},
    {77, "Bias-Current-Cal. failed " + amp},
    {79, "Detected all fans to be defective"},
    {80, "Too high input level " + amp},
    {82, "Switching failed for power supply 3 on bus 1"},
    {83, "Too high amp-input " + amp},
    {100, "Bias-Current-Calibration failed"},
    {131, "Invalid device cfg! Wrong power supply 3 on bus 1"},
    {203, "Setting AMPL_ON failed for bus v7"},
    {205, "Too high pre driver current " + amp},
    {207, "Setting vGateCha3024 failed " + amp},
    {208, "Setting vGateHmc998 failed " + amp},
    {209, "Setting vGateHmc994 failed " + amp},
    {211, "Setting of RfCtrlVdd failed " + amp},
    {212, "Setting of VDD_1 failed " + amp},
    {213, "Setting of VDD_2 failed " + amp},
    {237, "Connecting failed"},
    {238, "Connection lost"},
    {258, "Invalid Product Type T9"},
    {259, "Incompatible Firmware 1.2"},
    {260, "Start not finished"},
    {261, "Not in REMOTE mode"},
    {262, "Acquiring exclusive lock failed"},
    {263, "Initialization failed"},
    {264, "Cyclic check failed"},
    {265, "Setting Automatic Standby to on failed"},
    {266, "Setting Fan Control Mode to v7 failed"},
    {267, "Turning RF on failed"},
    {268, "Setting Power Unit to W failed"},
    {269, "Setting Mute Ready to on failed"},
    {270, "Selecting of RF-Path Group 3 failed"},
    {271, "Selecting of RF-Path 3 failed"},
    {272, "Setting Output Mode to 3 failed"},
    {273, "Setting Operating Class to 4 failed"},
    {274, "Setting Gain to v7 failed"},
    {275, "Connecting to unit failed"},
    {276, "Connection to unit lost"},
    {278, "Interrupted System Bus (X102) before unit v7"},
    {279, "Interrupted System Bus (X102) before device v7"},
    {282, "Invalid configuration for device 5"},
    {286, "+3.5V out of range " + amp},
    {292, "Setting DAC V_G_PRE failed " + amp},
    {297, "V_PRE_MON  out of range " + amp},
    {301, "PRE_VDD_MON out of range " + amp},
    {305, "Too low HMC998 current " + amp},
    {306, "Too high HMC998 current " + amp},
    {307, "Too low HMC994 current " + amp},
    {308, "Too high HMC994 current " + amp},
    {309, "Temperature failure " + amp},
    {310, "RF input overdrive " + amp},
    {311, "-6V failure " + amp},
    {312, "All VDDs out of range for all amplifiers of RF-Path 3"},
};

// Warnings have their own meaning for a number, so a text here says nothing about the error of the
// same number. Some numbers share one text, for example 97 and 222 or 218 and 220, and a mix-up
// between such a pair would not show in the comparison. In 78, ok true names fan 1 as the
// defective one and fan 0 as the good one.
const std::map<unsigned, std::string> warningTexts = {
    {19, "RF can not be activated with open Interlock"},
    {70, "High input level " + amp},
    {78, "Detected defective fan 1 (with fan 0 ok)"},
    {97, "Gate current out of range " + amp},
    {102, "Bias-Curr.-Cal. can not run with open Interlock"},
    {103, "Bias-Curr.-Cal. can not run while RF is on"},
    {104, "Bias-Curr.-Cal. can not run while Self-Test runs"},
    {218, "Unexpected VDD_1 " + amp},
    {219, "Unexpected VDD_2 " + amp},
    {220, "Unexpected VDD_1 " + amp},
    {221, "Unexpected VDD_2 " + amp},
    {222, "Gate current out of range " + amp},
    {223, "Voltage drop for drain switch (VDD_1) " + amp},
    {224, "Voltage drop for drain switch (VDD_2) " + amp},
    {231, "3V6 out of range " + amp},
    {232, "5V25 out of range " + amp},
    {233, "6V_INT out of range " + amp},
    {234, "-5V out of range " + amp},
    {240, "3V3_REF out of range " + pd},
    {241, "3V6_INT out of range " + pd},
    {242, "5V_REF out of range " + pd},
    {243, "6V out of range " + pd},
    {250, "ACB 5V out of range"},
    {251, "ACB 5V_FPGA out of range"},
    {252, "ACB 3V5 out of range"},
    {253, "ACB 12V_SWITCHED out of range"},
    {254, "ACB 6V out of range"},
    {255, "ACB 1V8_PL out of range"},
    {256, "ACB -6V out of range"},
    {257, "Too high internal temperature of ACB"},
    {284, "Setting regulated voltage limit  failed " + amp},
    {290, "Setting limit PRE_ODR_REF failed " + amp},
    {291, "Setting temperature limit failed " + amp},
    {298, "Voltage drop for drain switch (VDD_SW_MON) " + amp},
    {300, "-6V-ACB out of range " + amp},
    {303, "+6V-ACB out of range " + amp},
    {304, "+7V out of range " + amp},
};

// Infos have no second table to fall back on, so a number missing here is expected to be an
// unknown entry. Numbers 127 to 130 come in pairs, opened then closed, first for interlock 1 and
// then for interlock 2; the word in brackets is the interlockMode of params.
const std::map<unsigned, std::string> infoTexts = {
    {20, "System restarted"},
    {101, "Bias-Current-Calibration finished"},
    {125, "Mute was activated"},
    {126, "Mute was deactivated"},
    {127, "Interlock 1 (automatic) was opened"},
    {128, "Interlock 1 (automatic) was closed"},
    {129, "Interlock 2 (automatic) was opened"},
    {130, "Interlock 2 (automatic) was closed"},
    {200, "Output Mode of RF-Path \"P1\" changed to 3"},
    {201, "Operating Class of RF-Path \"P1\" changed to 4"},
    {206, "RF was turned off because of opened interlock"},
    {229, "RF was turned on"},
    {230, "RF was turned off"},
    {236, "RF-Path 3 selected"},
    {239, "Connected"},
    {277, "All units connected"},
    {280, "User settings were reset to their factory defaults"},
};

// Shared by errors and warnings; the flag marks the texts a warning ends
// with " reduced RF Power".
const std::map<unsigned, std::pair<std::string, bool>> sharedTexts = {
    {1, {"Too high temperature " + amp, false}},
    {6, {"Too low current " + amp, true}},
    {7, {"-5V out of range " + amp, false}},
    {12, {"Setting to Operate 0 failed " + amp, false}},
    {14, {"Setting attenuation failed " + amp, false}},
    {44, {"Setting current failed " + amp, false}},
    {63, {"Too low driver current " + amp, true}},
    {202, {"VDD out of range " + amp, true}},
    {204, {"Too low pre driver current " + amp, true}},
    {210, {"Setting vGateHmc994 failed " + amp, false}},
    {214, {"6V-Switched out of range " + amp, false}},
    {215, {"VDD_1 out of range " + amp, true}},
    {216, {"VDD_2 out of range " + amp, true}},
    {217, {"Unexpected VDD " + amp, false}},
    {225, {"VD_DRV out of range " + amp, true}},
    {226, {"VD_PRE_DRV out of range " + amp, true}},
    {227, {"Setting POTI 0 failed " + pd, false}},
    {228, {"Setting POTI 1 failed " + pd, false}},
    {235, {"Gate current out of range " + amp, false}},
    {285, {"-6V out of range " + amp, false}},
    {286, {"+3.5V out of range " + amp, false}},
    {287, {"+5V out of range " + amp, false}},
    {288, {"VDD_PRE_10V_MON out of range " + amp, false}},
    {289, {"VDD_PRE_15V_MON out of range " + amp, false}},
    {293, {"Setting ZERO_GATE failed " + pd, false}},
    {294, {"-3.5V out of range failed " + pd, false}},
    {295, {"Unexpected VDD_SW_MON " + amp, false}},
    {296, {"VDD_SW_MON out of range failed " + pd, false}},
    {302, {"VDD_MON out of range " + amp, false}},
};

// Gives the golden text by looking in the type's own table first, then in sharedTexts for errors
// and warnings, and at last falling back to "unknown entry". Number 63 shows the difference
// between the types: the error reads "Too low driver current for amplifier 3 on bus 1", and the
// warning adds " reduced RF Power" to the same words.
std::string expectedText(LogbookEntryType type, unsigned number)
{
    // The three maps have the same type, so the conditional yields a reference to one of them and
    // no map is copied. A type that is neither error nor warning ends at infoTexts.
    const auto& own = type == LogbookEntryType::error     ? errorTexts
                      : type == LogbookEntryType::warning ? warningTexts
                                                          : infoTexts;
    // The own table has to be asked first because a number may stand in both. Error 286 is
    // answered here, while warning 286 is missing from warningTexts and goes on to sharedTexts.
    if (const auto it = own.find(number); it != own.end()) {
        return it->second;
    }
    // Without this condition info 1 would be expected to read "Too high temperature ..." from the
    // shared table, although an info has no text for that number.
    if (type != LogbookEntryType::info) {
        if (const auto it = sharedTexts.find(number); it != sharedTexts.end()) {
            // The flag in the table is not enough by itself: number 6 carries true, yet as an
            // error it keeps the plain text.
            const bool reduced = it->second.second && type == LogbookEntryType::warning;
            return it->second.first + (reduced ? " reduced RF Power" : "");
        }
    }
    // This is an expected result like the others. It makes the golden test check the gaps between
    // the numbers too.
    return "unknown entry";
}

// Builds the code and asks the text creator that belongs to its type. Nothing is caught here, so
// an exception from create reaches the caller, which the tests with bad parameters depend on.
std::string textOf(LogbookEntryType type, unsigned number, const std::string& p)
{
    const Code code(number, type);
    switch (type) {
    case LogbookEntryType::error: return ErrorTextCreator().create(code, p);
    case LogbookEntryType::warning: return WarningTextCreator().create(code, p);
    // Info takes the default branch, which also gives the function a return value on every path of
    // the switch.
    default: return InfoTextCreator().create(code, p);
    }
}

// Compares 401 numbers for three types, 1203 texts in total, with the same params. Because
// expectedText also answers for numbers without an entry, a text that is added to a creator but
// not to a table fails here just as a changed one does.
TEST(EntryTexts, EveryNumberOfEveryTypeReadsAsTheGoldenList)
{
    // The sizes guard the tables themselves. A map keeps one element per key, so a number written
    // twice in an initializer would silently lose one of its texts; the size would then be one
    // short. An added or removed text needs its count changed as well.
    EXPECT_EQ(errorTexts.size(), 63U);
    EXPECT_EQ(warningTexts.size(), 37U);
    EXPECT_EQ(infoTexts.size(), 17U);
    EXPECT_EQ(sharedTexts.size(), 29U);
    for (const auto type : {LogbookEntryType::error, LogbookEntryType::warning, LogbookEntryType::info}) {
        // The highest number in the tables is 312, so running to 400 also checks that a stretch
        // beyond it has no text.
        for (unsigned number = 0; number <= 400; ++number) {
            // All comparisons fail on the same source line, so the trace is what tells which type,
            // given as its enum value, and which number was wrong.
            SCOPED_TRACE(std::to_string(static_cast<int>(type)) + "/" + std::to_string(number));
            EXPECT_EQ(textOf(type, number, params), expectedText(type, number));
        }
    }
}

// Asks the shared texts directly, without a creator around them. Number 6 takes the warning suffix
// from the type inside the code, so one object serves both types.
TEST(EntryTexts, SharedTextsAnswerByEntryType)
{
    const ErrorWarningTexts shared;
    EXPECT_EQ(shared.getText(Code(6, LogbookEntryType::error), params), "Too low current " + amp);
    EXPECT_EQ(shared.getText(Code(6, LogbookEntryType::warning), params), "Too low current " + amp + " reduced RF Power");
    // Error 3 does have a text, but it comes from the error creator's own part. The shared part
    // has to report it as unknown.
    EXPECT_EQ(shared.getText(Code(3, LogbookEntryType::error), params), "unknown entry");
    // Info 20 likewise has its text outside the shared part.
    EXPECT_EQ(shared.getText(Code(20, LogbookEntryType::info), params), "unknown entry");
}

// Covers what the golden list can't show, since there no field is at its zero value: missing
// fields, unreadable parameters, the other side of a choice and texts that need a special wording.
// With empty parameters error 67 reads amplifier 0 on bus 0, but info 236 reads RF-Path 1, because
// the group shown is the stored group plus one.
TEST(EntryTexts, SpecialParametersGiveTheirTexts)
{
    const struct
    {
        LogbookEntryType type;
        unsigned number;
        // Inside the struct this hides the file's params, so a case gets just the fields written
        // in its own row.
        std::string params;
        std::string expected;
    } cases[] = {
        // Empty or non-JSON parameters read as zero, false and empty.
        {LogbookEntryType::error, 67, "", "Invalid device cfg! Wrong amplifier 0 on bus 0"},
        {LogbookEntryType::error, 67, "not json", "Invalid device cfg! Wrong amplifier 0 on bus 0"},
        {LogbookEntryType::error, 265, "", "Setting Automatic Standby to off failed"},
        {LogbookEntryType::error, 268, "{}", "Setting Power Unit to dBm failed"},
        {LogbookEntryType::error, 272, "", "Setting Output Mode to High VSWR failed"},
        {LogbookEntryType::error, 273, R"({"operatingClass":"A"})", "Setting Operating Class to A failed"},
        {LogbookEntryType::error, 282, "", "Invalid configuration for unit 0"},
        {LogbookEntryType::info, 127, "", "Interlock 1 (interactive) was opened"},
        {LogbookEntryType::info, 200, R"({"path":"2","outputMode":"Power"})",
         "Output Mode of RF-Path \"2\" changed to High Power"},
        {LogbookEntryType::info, 236, "", "RF-Path 1 selected"},
        {LogbookEntryType::warning, 78, "", "Detected defective fan 0 (with fan 1 ok)"},
        // Group 0 is the first group users see.
        {LogbookEntryType::error, 270, R"({"group":0})", "Selecting of RF-Path Group 1 failed"},
        {LogbookEntryType::error, 312, R"({"group":0})", "All VDDs out of range for all amplifiers of RF-Path 1"},
        {LogbookEntryType::info, 127, R"({"interlockMode":"automatic"})", "Interlock 1 (automatic) was opened"},
        {LogbookEntryType::warning, 6, R"({"bus":1,"module":3})",
         "Too low current for amplifier 3 on bus 1 reduced RF Power"},
        {LogbookEntryType::error, 6, R"({"bus":1,"module":3})", "Too low current for amplifier 3 on bus 1"},
        // A number without text never looks at its parameters.
        {LogbookEntryType::error, 2, R"({"bus":"one","module":[1]})", "unknown entry"},
        {LogbookEntryType::error, 2, "[1,2]", "unknown entry"},
    };
    for (const auto& c : cases) {
        // Several rows share a number, such as 67 or 127, so the trace needs the parameters as
        // well to name the failing row.
        SCOPED_TRACE(std::to_string(c.number) + " " + c.params);
        EXPECT_EQ(textOf(c.type, c.number, c.params), c.expected);
    }
}

// A text outside the enumeration is handled differently from a missing one. A missing
// interlockMode reads as interactive, whereas "auto" is refused with an exception and a log
// record. The match is exact and respects case: "unit" is a valid role, "Unit" is not.
TEST(EntryTexts, UnknownEnumerationTextLogsAndThrowsLogicError)
{
    const struct
    {
        LogbookEntryType type;
        unsigned number;
        std::string params;
        // The part of params that the log record has to quote.
        std::string badText;
    } cases[] = {
        {LogbookEntryType::info, 127, R"({"interlockMode":"auto"})", "auto"},
        {LogbookEntryType::info, 200, R"({"outputMode":"vswr"})", "vswr"},
        {LogbookEntryType::error, 273, R"({"operatingClass":"step9"})", "step9"},
        {LogbookEntryType::error, 282, R"({"role":"Unit"})", "Unit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params);
        // Created anew for each case and before the call, so a record from an earlier case can't
        // satisfy the check below.
        LogCapture log;
        EXPECT_THROW(textOf(c.type, c.number, c.params), tarvel::system::LogicError);
        // The search is for a part of the output, since the log may hold more than the message.
        // The whole output is printed if the text is not found.
        EXPECT_TRUE(log.contains("No valid conversion to enum for value " + c.badText)) << log.output();
    }
}

// Valid JSON with the wrong type is not read as zero the way empty or non-JSON text is. The three
// samples are a string for a number, a negative module and an array in place of the object. Error
// 67 suits the test because its text needs both bus and module.
TEST(EntryTexts, FieldOfTheWrongJsonTypeThrowsTheJsonLibrarysException)
{
    for (const std::string p : {R"({"bus":"one"})", R"({"module":-1})", "[1,2]"}) {
        SCOPED_TRACE(p);
        // This makes sure that something is thrown. The try block below would pass quietly if the
        // call simply returned, so it can't replace this check.
        EXPECT_THROW(textOf(LogbookEntryType::error, 67, p), std::exception);
        // The second call looks at the kind of exception. Handlers are tried in order, so the one
        // for the system's exception has to stand before the general one, which would otherwise
        // take it.
        try {
            textOf(LogbookEntryType::error, 67, p);
        } catch (const tarvel::system::Exception&) {
            // Records the failure without leaving the test, so the remaining samples still run.
            ADD_FAILURE() << "the JSON library's exception is not the system's";
        } catch (const std::exception&) {
        }
    }
}

// Asks for a number without giving parameters. Error 17 comes from the error texts and error 1
// from the shared ones, and both count as known. The answer depends on the creator's type: number
// 3 has an error text but no warning text.
TEST(EntryTexts, ContainsIdIsTrueForNumbersWithTextOrThrowingParameters)
{
    EXPECT_TRUE(ErrorTextCreator().containsId(Code(17, LogbookEntryType::error)));
    EXPECT_TRUE(ErrorTextCreator().containsId(Code(1, LogbookEntryType::error)));
    EXPECT_FALSE(ErrorTextCreator().containsId(Code(2, LogbookEntryType::error)));
    EXPECT_FALSE(InfoTextCreator().containsId(Code(21, LogbookEntryType::info)));
    EXPECT_TRUE(InfoTextCreator().containsId(Code(20, LogbookEntryType::info)));
    EXPECT_FALSE(WarningTextCreator().containsId(Code(3, LogbookEntryType::warning)));
}

// Checks the building blocks one by one, so that a wrong blank or number shows at its source and
// not just in dozens of finished texts.
TEST(EntryTexts, CommonPiecesAndSingleCodeTexts)
{
    namespace ct = commontexts;
    // Differs from the file's params on purpose in the values that matter: group is -1, ok is
    // false and role is unit, which lead to other results than the golden list covers.
    const std::string p = R"({"bus":2,"module":5,"group":-1,"on":true,"value":"x","ok":false,"nr":7,"role":"unit"})";
    EXPECT_EQ(ct::ModuleOnBus(p), "5 on bus 2");
    EXPECT_EQ(ct::ForAmp(p), "for amplifier 5 on bus 2");
    EXPECT_EQ(ct::ForPd(p), "for power detector 5 on bus 2");
    EXPECT_EQ(ct::ForPab(p), "for power supply 5 on bus 2");
    EXPECT_EQ(ct::FailedForAmp(p), "failed for amplifier 5 on bus 2");
    EXPECT_EQ(ct::FailedForPd(p), "failed for power detector 5 on bus 2");
    EXPECT_EQ(ct::FailedForPab(p), "failed for power supply 5 on bus 2");
    EXPECT_EQ(ct::OutOfR("X"), "X out of range");
    // An empty argument adds no blank after the word, while a blank at the end of the argument is
    // kept, as the next check shows. Callers rely on this to join the pieces without doubled or
    // missing blanks.
    EXPECT_EQ(ct::Setting(""), "Setting");
    EXPECT_EQ(ct::Setting("a "), "Setting a ");
    // The blank in front belongs to the piece, so it can be appended directly to what failed.
    EXPECT_EQ(ct::failed(), " failed");
    EXPECT_EQ(ct::OnOff(p), "on");
    EXPECT_EQ(ct::OnOff(""), "off");
    // The group shown is the stored one plus one: -1 gives 0 here, and the missing group below
    // counts as 0 and gives 1.
    EXPECT_EQ(ct::GroupNrExtern(p), "0");
    EXPECT_EQ(ct::GroupNrExtern(""), "1");
    // Like failed(), the suffix brings its own leading blank. For an error it is empty, so it can
    // be appended without asking for the type first.
    EXPECT_EQ(ct::Reduced(LogbookEntryType::warning), " reduced RF Power");
    EXPECT_EQ(ct::Reduced(LogbookEntryType::error), "");
    EXPECT_EQ(ct::value(p), "x");
    // The last argument false selects "closed", and the empty parameters select the interactive
    // mode.
    EXPECT_EQ(interlock(2, "", false), "Interlock 2 (interactive) was closed");
    EXPECT_EQ(outputMode(R"({"path":"1","outputMode":"increased9"})"), "Output Mode of RF-Path \"1\" changed to 9");
    // Without an operatingClass the text reads AB, the zero value of the field, while the path is
    // still taken from the parameters.
    EXPECT_EQ(operatingClass(R"({"path":"1"})"), "Operating Class of RF-Path \"1\" changed to AB");
    EXPECT_EQ(systemBusErrorMsg("device", p), "Interrupted System Bus (X102) before device x");
    EXPECT_EQ(invalidConfig(p), "Invalid configuration for unit 7");
    // With ok false fan 0 is the defective one, the reverse of warning 78 in the golden list.
    EXPECT_EQ(getFanText(p), "Detected defective fan 0 (with fan 1 ok)");
}

} // namespace
} // namespace lgb::test

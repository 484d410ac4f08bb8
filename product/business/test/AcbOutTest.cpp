// The ACB outputs: each command's name and value text, the combined
// commands, unbound and failing functions, Reset, the fan potentiometer
// and fan supply, the alarm pulse.

#include "unit/hw/AcbOut.h"

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kit/AcbRecorders.h"
#include "kit/LogLines.h"
#include "kit/ManualTime.h"

namespace businesslogic::vtx::test {
namespace {

using namespace std::chrono_literals;

// Fixture with one AcbOut whose outputs are bound to recording functions and whose pauses run on
// manual time. The order of the members matters: m_out is declared after m_time and m_functions,
// so it is destroyed before the objects its sleep function uses.
class AcbOutTest : public ::testing::Test
{
protected:
    AcbOutTest()
    {
        // All members exist by the time this body runs, so m_out can be bound here. The log is
        // emptied afterwards, so a test sees only the lines its own commands cause.
        m_functions.bind(m_out);
        m_logs.clear();
    }

    ManualTime m_time;
    RecordingAcbOutFunctions m_functions;
    // Pauses go into the same list as the output calls, which lets a test assert where a pause
    // falls between two outputs. A pause of 4 ms appears as "sleep(4ms)" and is then handed to the
    // manual clock.
    AcbOut m_out{[this](std::chrono::milliseconds const& duration) {
        m_functions.record("sleep(" + std::to_string(duration.count()) + "ms)");
        m_time.sleepFunction()(duration);
    }};
    LogLines m_logs;
};

// One row of the command table: what to call, and the exact log lines and function calls it must
// cause, in order. An extra or missing entry fails the case just as a wrong one does.
struct CommandCase
{
    char const* name;
    std::function<void(AcbOut&)> command;
    std::vector<std::string> lines; // info level
    // The recorded name belongs to the bound function and can differ from the logged one:
    // GlobalReset is logged under that name but reaches GlobalExceptionReset, and SetPotiPs0
    // reaches PotiPs0.
    std::vector<std::string> calls;
};

TEST_F(AcbOutTest, EachCommandIsLoggedWithItsNameAndValueTextAndReachesItsFunction)
{
    // Outputs whose level is not self-explanatory carry its meaning in brackets, so some have a
    // row for each level. OutputAux5 is the one to watch: true means RF off. Init sets it to true,
    // and so leaves RF off after confirming both interlock groups.
    std::vector<CommandCase> const cases{
        {"rfInhibit", [](AcbOut& o) { o.rfInhibit(true); }, {"Output AcbOut:rfInhibit true"}, {"RfInhibit(true)"}},
        {"BoardResetPl",
         [](AcbOut& o) { o.BoardResetPl(false); },
         {"Output AcbOut:BoardResetPl false"},
         {"BoardResetPl(false)"}},
        {"AutomaticStandby",
         [](AcbOut& o) { o.AutomaticStandby(true); },
         {"Output AcbOut:AutomaticStandby true"},
         {"AutomaticStandby(true)"}},
        {"a mute output",
         [](AcbOut& o) { o.CntrMute1Moduleport2(true); },
         {"Output AcbOut:CntrMute1Moduleport2 true"},
         {"CntrMute1Moduleport2(true)"}},
        {"AlarmCont1", [](AcbOut& o) { o.AlarmCont1(true); }, {"Output AcbOut:AlarmCont1 true"}, {"AlarmCont1(true)"}},
        {"AlarmCont2 error",
         [](AcbOut& o) { o.AlarmCont2(true); },
         {"Output AcbOut:AlarmCont2 true(error)"},
         {"AlarmCont2(true)"}},
        {"AlarmCont2 no error",
         [](AcbOut& o) { o.AlarmCont2(false); },
         {"Output AcbOut:AlarmCont2 false(no error)"},
         {"AlarmCont2(false)"}},
        {"an interlock confirmation",
         [](AcbOut& o) { o.CntrInterlGr1Confirm(true); },
         {"Output AcbOut:CntrInterlGr1Confirm true"},
         {"CntrInterlGr1Confirm(true)"}},
        {"OutputAux5 RF off",
         [](AcbOut& o) { o.OutputAux5(true); },
         {"Output AcbOut:OutputAux5 true(RF off)"},
         {"OutputAux5(true)"}},
        {"OutputAux5 RF on",
         [](AcbOut& o) { o.OutputAux5(false); },
         {"Output AcbOut:OutputAux5 false(RF on)"},
         {"OutputAux5(false)"}},
        {"OutputAux6 closed",
         [](AcbOut& o) { o.OutputAux6(false); },
         {"Output AcbOut:OutputAux6 false(Interlock closed)"},
         {"OutputAux6(false)"}},
        {"OutputAux6 open",
         [](AcbOut& o) { o.OutputAux6(true); },
         {"Output AcbOut:OutputAux6 true(Interlock open)"},
         {"OutputAux6(true)"}},
        {"FanOnOff", [](AcbOut& o) { o.FanOnOff(true); }, {"Output AcbOut:FanOnOff true(on)"}, {"FanOnOff(true)"}},
        {"Shutdown", [](AcbOut& o) { o.Shutdown(8000); }, {"Output AcbOut:Shutdown 8000ms"}, {"Shutdown(8000)"}},
        {"SetPotiPs0", [](AcbOut& o) { o.SetPotiPs0(895); }, {"Output AcbOut:SetPotiPs0 895"}, {"PotiPs0(895)"}},
        {"SetPotiPs1", [](AcbOut& o) { o.SetPotiPs1(0); }, {"Output AcbOut:SetPotiPs1 0"}, {"PotiPs1(0)"}},
        {"SetPotiEepPs0",
         [](AcbOut& o) { o.SetPotiEepPs0(1023); },
         {"Output AcbOut:SetPotiEepPs0 1023"},
         {"PotiEepPs0(1023)"}},
        {"SetPotiEepPs1", [](AcbOut& o) { o.SetPotiEepPs1(7); }, {"Output AcbOut:SetPotiEepPs1 7"}, {"PotiEepPs1(7)"}},
        {"GlobalReset pulses",
         [](AcbOut& o) { o.GlobalReset(); },
         {"Output AcbOut:GlobalReset true", "Output AcbOut:GlobalReset false"},
         {"GlobalExceptionReset(true)", "GlobalExceptionReset(false)"}},
        {"SetSystemError pulses",
         [](AcbOut& o) { o.SetSystemError(); },
         {"Output AcbOut:SetSystemError true", "Output AcbOut:SetSystemError false"},
         {"SystemError(true)", "SystemError(false)"}},
        {"Init",
         [](AcbOut& o) { o.Init(); },
         {"Output AcbOut:CntrInterlGr0Confirm true", "Output AcbOut:CntrInterlGr1Confirm true",
          "Output AcbOut:OutputAux5 true(RF off)"},
         {"CntrInterlGr0Confirm(true)", "CntrInterlGr1Confirm(true)", "OutputAux5(true)"}},
        {"CntrMuteModuleport: mute mode unlogged, then the eight outputs",
         [](AcbOut& o) { o.CntrMuteModuleport(true); },
         {"Output AcbOut:CntrMute0Moduleport0 true", "Output AcbOut:CntrMute0Moduleport1 true",
          "Output AcbOut:CntrMute0Moduleport2 true", "Output AcbOut:CntrMute0Moduleport3 true",
          "Output AcbOut:CntrMute1Moduleport0 true", "Output AcbOut:CntrMute1Moduleport1 true",
          "Output AcbOut:CntrMute1Moduleport2 true", "Output AcbOut:CntrMute1Moduleport3 true"},
         {"MuteMode(true)", "CntrMute0Moduleport0(true)", "CntrMute0Moduleport1(true)", "CntrMute0Moduleport2(true)",
          "CntrMute0Moduleport3(true)", "CntrMute1Moduleport0(true)", "CntrMute1Moduleport1(true)",
          "CntrMute1Moduleport2(true)", "CntrMute1Moduleport3(true)"}},
    };
    for (CommandCase const& c : cases) {
        SCOPED_TRACE(c.name);
        // The same m_out and recorders serve all rows, so both lists must be emptied before each
        // command or the previous row's entries would be compared too.
        m_functions.clear();
        m_logs.clear();
        c.command(m_out);
        EXPECT_EQ(m_logs.texts("info"), c.lines);
        EXPECT_EQ(m_logs.texts("error"), std::vector<std::string>{});
        EXPECT_EQ(m_functions.calls(), c.calls);
    }
}

TEST_F(AcbOutTest, TheAmplifierOnCommandsAnswerTheirFunctionsResultAndRefuseAnUnknownPort)
{
    for (unsigned port = 0; port < 4; ++port) {
        SCOPED_TRACE(port);
        m_functions.clear();
        // The answer is switched between the two calls to show that the command passes on what its
        // function returns: first true, then false, for each of the ports 0 to 3.
        m_functions.setAnswer(true);
        EXPECT_TRUE(m_out.ModuleportAmplOn(port, true));
        m_functions.setAnswer(false);
        EXPECT_FALSE(m_out.ModuleportAmplOn(port, false));
        std::string const name = "Moduleport" + std::to_string(port) + "AmplOn";
        EXPECT_EQ(m_functions.calls(), (std::vector<std::string>{name + "(true)", name + "(false)"}));
    }
    // Assigning an empty function takes away the binding of port 1 alone. The command then has
    // nothing to call and answers false.
    m_out.SetFuncModuleport1AmplOn({});
    EXPECT_FALSE(m_out.ModuleportAmplOn(1, true));

    m_functions.clear();
    m_logs.clear();
    // Port 4 is the first index past the valid range 0 to 3. It is refused with its own error
    // text, and no output function is reached.
    EXPECT_FALSE(m_out.ModuleportAmplOn(4, true));
    EXPECT_TRUE(m_functions.calls().empty());
    EXPECT_EQ(m_logs.texts("error"), (std::vector<std::string>{"ModuleportAmplOn invalid index 4"}));
}

TEST_F(AcbOutTest, AnUnboundOrFailingFunctionIsReportedAndACombinedCommandGoesOn)
{
    // Two functions are unbound while the rest stay bound but answer false, so both kinds of error
    // turn up in one run: "not connected" for a missing function and "failed" for one that was
    // called and refused.
    m_out.SetFuncGlobalExceptionReset({});
    m_out.SetFuncCntrInterlGr0Confirm({});
    m_functions.setAnswer(false);

    m_out.GlobalReset();
    m_out.Init();

    // GlobalReset gives the first two lines, since its false step is still attempted after the
    // true step found no function. Init gives the other three: a missing first confirmation stops
    // neither the second nor OutputAux5.
    EXPECT_EQ(m_logs.texts("error"),
              (std::vector<std::string>{"Output AcbOut:GlobalReset true -> but not connected!",
                                        "Output AcbOut:GlobalReset false -> but not connected!",
                                        "Output AcbOut:CntrInterlGr0Confirm true -> but not connected!",
                                        "Output AcbOut:CntrInterlGr1Confirm true failed",
                                        "Output AcbOut:OutputAux5 true(RF off) failed"}));
    // A failing function is still called, so it is recorded; the unbound ones leave no entry.
    EXPECT_EQ(m_functions.calls(), (std::vector<std::string>{"CntrInterlGr1Confirm(true)", "OutputAux5(true)"}));
}

TEST_F(AcbOutTest, WithoutMuteModeTheEightMuteOutputsAreCommandedAndNothingIsSaidOfIt)
{
    m_out.SetFuncMuteMode({});
    m_out.CntrMuteModuleport(false);
    EXPECT_EQ(m_functions.calls(),
              (std::vector<std::string>{"CntrMute0Moduleport0(false)", "CntrMute0Moduleport1(false)",
                                        "CntrMute0Moduleport2(false)", "CntrMute0Moduleport3(false)",
                                        "CntrMute1Moduleport0(false)", "CntrMute1Moduleport1(false)",
                                        "CntrMute1Moduleport2(false)", "CntrMute1Moduleport3(false)"}));
    // Mute mode is optional: unlike the other unbound outputs, its absence causes no error line.
    EXPECT_TRUE(m_logs.texts("error").empty()) << m_logs.output();
    EXPECT_EQ(m_logs.texts("info").size(), 8u);
}

TEST_F(AcbOutTest, ResetUnbindsEverythingButTheEepromPotentiometersAndAutomaticStandby)
{
    m_out.Reset();
    m_out.SetPotiPs0(3);
    m_out.SetPotiEepPs0(4);
    // Both potentiometers were commanded after Reset, but only the plain one reports a missing
    // function. The EEPROM one kept its binding and was called.
    EXPECT_EQ(m_logs.texts("error"), (std::vector<std::string>{"Output AcbOut:SetPotiPs0 3 -> but not connected!"}));
    EXPECT_EQ(m_functions.calls(), (std::vector<std::string>{"PotiEepPs0(4)"}));

    // Every other command finds its function gone.
    m_functions.clear();
    m_out.Init();
    m_out.GlobalReset();
    EXPECT_FALSE(m_out.rfInhibit(true)) << "an unconnected output answers false";
    m_out.BoardResetPl(true);
    m_out.CntrMuteModuleport(true);
    for (unsigned port = 0; port < 4; ++port) {
        m_out.ModuleportAmplOn(port, true);
    }
    m_out.SetSystemError();
    m_out.Alarms(true);
    m_out.OutputAux6(true);
    m_out.SetPotiFanAndFanOnOff(100);
    m_out.SetPotiPs1(1);
    m_out.SetPotiEepPs1(2);
    m_out.AutomaticStandby(true);
    m_out.Shutdown(5);
    // Alarms still pauses for 4 ms although both its contacts are unbound, because Reset leaves
    // the sleep function in place. Shutdown and the fan commands add nothing.
    EXPECT_EQ(m_functions.calls(),
              (std::vector<std::string>{"sleep(4ms)", "PotiEepPs1(2)", "AutomaticStandby(true)"}));
}

TEST_F(AcbOutTest, TheFanPotentiometerIsWrittenWhileTheFansRunAndTheSupplyFollowsOnOrOff)
{
    // Before any command the potentiometer value is 1023, which counts as fans off, and the time
    // stamp is the default time point, as no switching has happened yet.
    EXPECT_EQ(m_out.PotiFan(), 1023u);
    EXPECT_TRUE(m_out.AreFansOff());
    EXPECT_EQ(m_out.TimePointOfLastFanOnOff(), IAcbOut::TimePoint{});

    // On: the potentiometer first (debug line only), then the supply.
    m_out.SetPotiFanAndFanOnOff(500);
    EXPECT_EQ(m_functions.calls(), (std::vector<std::string>{"PotiFan(500)", "FanOnOff(true)"}));
    EXPECT_EQ(m_logs.texts("info"), (std::vector<std::string>{"Output AcbOut:FanOnOff true(on)"}));
    EXPECT_EQ(m_logs.count("src/helper/Out:Output AcbOut:PotiFan 500"), 1u) << m_logs.output();
    EXPECT_TRUE(m_out.AreFansOn());
    // Manual time stands still between steps, so the stamp can be compared for equality. It is
    // kept to show later that a mere speed change leaves it alone.
    auto const switchedOn = m_time.now();
    EXPECT_EQ(m_out.TimePointOfLastFanOnOff(), switchedOn);

    // Still on: only the potentiometer.
    m_time.advance(1s);
    m_functions.clear();
    m_out.SetPotiFanAndFanOnOff(400);
    EXPECT_EQ(m_functions.calls(), (std::vector<std::string>{"PotiFan(400)"}));
    EXPECT_EQ(m_out.TimePointOfLastFanOnOff(), switchedOn);
    EXPECT_EQ(m_out.PotiFan(), 400u);

    // Off: only the supply; stamped although the command failed.
    m_time.advance(1s);
    m_functions.clear();
    m_functions.setAnswer(false);
    // The value 1023 switches the supply off without writing the potentiometer. AreFansOff follows
    // the commanded value, not the function's answer, which is false here.
    m_out.SetPotiFanAndFanOnOff(1023);
    EXPECT_EQ(m_functions.calls(), (std::vector<std::string>{"FanOnOff(false)"}));
    EXPECT_EQ(m_out.TimePointOfLastFanOnOff(), m_time.now());
    EXPECT_TRUE(m_out.AreFansOff());
    EXPECT_FALSE(m_out.AreFansMax());

    // Full speed, kept though the write failed.
    m_functions.clear();
    // The scale is inverted: 0 is full speed and 1023 is off. The functions still answer false
    // from the previous step, yet the value 0 is kept and the fans count as both on and at
    // maximum.
    m_out.SetPotiFanAndFanOnOff(0);
    EXPECT_EQ(m_functions.calls(), (std::vector<std::string>{"PotiFan(0)", "FanOnOff(true)"}));
    EXPECT_EQ(m_out.PotiFan(), 0u);
    EXPECT_TRUE(m_out.AreFansMax());
    EXPECT_TRUE(m_out.AreFansOn());
}

TEST_F(AcbOutTest, AnAlarmPulseReleasesTheOtherContactThenHoldsItsOwnForFourMilliseconds)
{
    // True pulses AlarmCont2 and false pulses AlarmCont1. Releasing the opposite contact first
    // means that the two are never commanded on together.
    m_out.Alarms(true);
    EXPECT_EQ(m_functions.calls(), (std::vector<std::string>{"AlarmCont1(false)", "AlarmCont2(true)", "sleep(4ms)",
                                                             "AlarmCont2(false)"}));
    EXPECT_EQ(m_logs.count("src/unit/hw/AcbOut:Alarms sleep 4ms"), 1u) << m_logs.output();

    m_functions.clear();
    m_out.Alarms(false);
    EXPECT_EQ(m_functions.calls(), (std::vector<std::string>{"AlarmCont2(false)", "AlarmCont1(true)", "sleep(4ms)",
                                                             "AlarmCont1(false)"}));
    EXPECT_EQ(m_time.sleeps(), (std::vector<std::chrono::milliseconds>{4ms, 4ms}));
}

// Two threads send opposite pulses through one AcbOut. A pulse must be one undivided block of four
// calls, whichever thread gets its turn first.
TEST(AcbOut, TwoAlarmPulsesAtOnceNeverInterleave)
{
    RecordingAcbOutFunctions functions;
    // The pulse's pause gives the other thread time to step in.
    AcbOut out([&functions](std::chrono::milliseconds const&) {
        functions.record("sleep");
        std::this_thread::sleep_for(1ms);
    });
    functions.bind(out);
    constexpr int kPulses = 5;
    std::thread errors([&out] {
        for (int i = 0; i < kPulses; ++i) {
            out.Alarms(true);
        }
    });
    std::thread noErrors([&out] {
        for (int i = 0; i < kPulses; ++i) {
            out.Alarms(false);
        }
    });
    // Both threads must have ended before the calls are read, otherwise the list could still be
    // growing.
    errors.join();
    noErrors.join();

    std::vector<std::string> const error{"AlarmCont1(false)", "AlarmCont2(true)", "sleep", "AlarmCont2(false)"};
    std::vector<std::string> const noError{"AlarmCont2(false)", "AlarmCont1(true)", "sleep", "AlarmCont1(false)"};
    auto const calls = functions.calls();
    // Four entries per pulse, two threads and five pulses each make 40. This has to be an ASSERT,
    // because the loop below slices in fours and would run past the end of a list whose size is
    // not a multiple of four.
    ASSERT_EQ(calls.size(), 4u * 2 * kPulses);
    // The order of the pulses is left open; only each slice is checked. One call slipping in from
    // the other thread would make its slice match neither pattern.
    for (std::size_t i = 0; i < calls.size(); i += 4) {
        std::vector<std::string> const pulse(calls.begin() + static_cast<std::ptrdiff_t>(i),
                                             calls.begin() + static_cast<std::ptrdiff_t>(i + 4));
        EXPECT_TRUE(pulse == error || pulse == noError) << "pulse " << i / 4 << " interleaved: " << pulse[0] << ", "
                                                        << pulse[1] << ", " << pulse[2] << ", " << pulse[3];
    }
}

TEST(AcbOut, WithoutASleepFunctionThePulseWaitsForReal)
{
    AcbOut out;
    auto const start = std::chrono::steady_clock::now();
    out.Alarms(true);
    // Only the lower bound is checked, since the scheduler may prolong a real wait. The steady
    // clock cannot be set back, so the difference is reliable.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 4ms);
}

// This text is separate from what the mute outputs log: CntrMute1Moduleport2 prints a plain "true"
// in the command table.
TEST(AcbOut, MuteStrNamesTheMute)
{
    EXPECT_EQ(AcbOut::MuteStr(true), "true(mute)");
    EXPECT_EQ(AcbOut::MuteStr(false), "false(no mute)");
}

} // namespace
} // namespace businesslogic::vtx::test

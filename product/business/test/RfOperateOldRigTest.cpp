// The old generation's RF on and off on the unit rig with the CDE unit, on
// the test clock: the commands of a whole RF on and off against a golden
// file, one plant or binding fault per row with the first failing step, its
// entries, the unit's error and the commands that did not run.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <ostream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RfOldRigFixture.h"
#include "kit/ManualTime.h"
#include "kit/TestBusiness.h"
#include "kit/TestUnit.h"
#include "kxmbsim/plant/Plant.h"
#include "unit/hw/AmpsOld.h"
#include "unit/hw/HwOld.h"
#include "unit/hw/old/AmpOld.h"

namespace businesslogic::vtx::test {
namespace {

using namespace std::chrono_literals;

// The commands are recorded under the step that sent them, so one that moves to another step shows
// up as a difference even when the set of commands stays the same.
TEST_F(RfOldOnTheRig, AWholeRfOnAndOffSendsTheCommandsOfTheGoldenFileAndWritesNoEntry)
{
    // Each step's name, then its commands with their values and results.
    std::vector<std::string> actual;
    // Position in the trace up to which commands have been copied into actual. A flush copies what
    // came after it and moves it on, so that the next flush does not list the same commands again.
    std::size_t mark = traceMark();
    auto const flush = [&] {
        auto const sent = commands(mark);
        actual.insert(actual.end(), sent.begin(), sent.end());
        mark = traceMark();
    };
    // Called with a step's name as the step starts. It flushes first, because what was recorded
    // until then belongs to the previous step and must stand above the new heading.
    auto const header = [&](std::string const& step) {
        flush();
        actual.push_back("# " + step);
    };
    auto const onResults = on(header);
    // The last step has no following heading that would flush its commands, so they are fetched
    // here, and again after RF off.
    flush();
    auto const offResults = off(header);
    flush();

    for (auto const& result : onResults) {
        EXPECT_TRUE(result.result) << result.name;
    }
    // A short or empty list would pass the loop above; the count proves that all six steps gave an
    // answer.
    EXPECT_EQ(onResults.size(), 6u);
    EXPECT_EQ(offResults, (StepResults{{"PreAmpsOff", true}, {"MainAmpsOff", true},
                                       {"OffStep3RelayOffAndRfVoltagesOff", true}}));
    EXPECT_EQ(entries(), std::vector<std::string>{});
    EXPECT_FALSE(unitError());
    EXPECT_EQ(rig.workerFailures(), std::vector<std::string>{});

    expectGolden("rf-old-cde-on-off.txt", actual);
}

/// One fault of the failure table.
struct FailureCase
{
    // Also becomes the test's name in the instantiation at the end, so it must be unique in the
    // table and consist of characters that GoogleTest allows in a name.
    std::string name;
    /// Faults of the plant or the binding.
    std::function<void(RfOldOnTheRig&)> arrange;
    /// The step before which they are made ("" before RF on; an off row
    /// names a step of RF off).
    std::string before;
    /// The first step answering false ("" none).
    std::string failingStep;
    /// The entries from the arrangement on.
    std::vector<std::string> entries;
    // The rows are positional aggregates: one that ends before this member expects no unit error,
    // no particular commands and no duration. A row that needs a later member has to fill in those
    // before it, as OffRefused gives an empty notRun to reach ran.
    bool unitError = false;
    /// Commands that must not have run from the arrangement on.
    std::vector<std::string> notRun{};
    /// Commands that must have run from the arrangement on.
    std::vector<std::string> ran{};
    /// How long the failing step took on the test clock (at most one
    /// attempt's slice more).
    std::optional<std::chrono::milliseconds> failingTakes{};
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FailureCase. Without it a failing row would be printed as the raw bytes of the struct.
void PrintTo(FailureCase const& c, std::ostream* out)
{
    *out << c.name;
}

// Decides whether a row needs a complete RF on before its fault. A new step of RF off must be
// added here, or its rows would run RF on, not meet their step and stop at the check that the
// fault was made.
bool isOffStep(std::string const& name)
{
    return name == "PreAmpsOff" || name == "MainAmpsOff" || name == "OffStep3RelayOffAndRfVoltagesOff";
}

class RfOldFailures : public RfOldOnTheRig, public ::testing::WithParamInterface<FailureCase>
{
};

// The same body serves three kinds of row: a fault before RF on, a fault before one of its steps,
// and a fault before a step of RF off. They differ in when the arrange callback makes the fault.
TEST_P(RfOldFailures, TheFirstFailingStepWritesItsEntriesAndStopsWhatFollows)
{
    FailureCase const& c = GetParam();
    // Both marks are set when the fault is made, so that the commands and entries of the steps
    // before it do not count for the row.
    std::size_t traceFrom = 0;
    std::size_t logbookFrom = 0;
    bool arranged = false;
    // When each step started, and the end, on the test clock.
    std::vector<std::pair<std::string, std::chrono::steady_clock::time_point>> started;
    // Serves as the step callback of on() and off(): it notes the start of the step and makes the
    // row's fault once, when the named step comes up. The start is noted first, so time the fault
    // itself sleeps counts towards that step.
    auto const arrange = [&](std::string const& step) {
        started.emplace_back(step, testClock().now());
        if (!arranged && step == c.before) {
            arranged = true;
            // The marks are taken and the unit's calls cleared before the fault is made. What the
            // fault itself causes, such as the switch commands of DrainOnWarnings or entries
            // during a settle time, therefore belongs to the row.
            traceFrom = traceMark();
            logbookFrom = logbookMark();
            clearUnitCalls();
            c.arrange(*this);
        }
    };
    StepResults results;
    if (isOffStep(c.before)) {
        // RF on runs without the callback here, so its steps are neither timed nor able to trigger
        // the fault. It must succeed completely, since a half finished RF on would make the
        // results of the off row meaningless.
        auto const onResults = on();
        started.clear();
        ASSERT_TRUE(onResults.size() == 6 && onResults.back().result) << "RF on before the off row";
        results = off(arrange);
    } else {
        // An empty name stands for no step, so the callback is called by hand to make the fault
        // before the first one.
        if (c.before.empty()) {
            arrange("");
        }
        results = on(arrange);
    }
    // Catches a row whose step is misspelt or is not reached; it would otherwise test a run
    // without its fault.
    ASSERT_TRUE(arranged);
    // Marks the end of the run, so that the last step also has a successor from which its duration
    // can be taken.
    started.emplace_back("", testClock().now());

    // Stays empty when every step answered true, which is how a row states that it expects no
    // failing step.
    std::string failing;
    for (auto const& result : results) {
        if (!result.result) {
            failing = result.name;
            break;
        }
    }
    EXPECT_EQ(failing, c.failingStep);
    if (c.failingTakes) {
        // A step lasts from its own start to the next noted start, or to the end mark.
        // PabSupply18V5 expects 2160 ms, so 2160 to 2200 ms pass; VddNotOff expects 2000 ms, so
        // 2000 to 2040 ms pass.
        auto const step = std::find_if(started.begin(), started.end(),
                                       [&](auto const& s) { return s.first == c.failingStep; });
        ASSERT_NE(step, started.end());
        ASSERT_NE(step + 1, started.end());
        auto const took = (step + 1)->second - step->second;
        EXPECT_GE(took, *c.failingTakes);
        EXPECT_LE(took, *c.failingTakes + 40ms);
    }
    // A fault that only warns must not shorten RF on, so all six steps have to be there.
    if (!isOffStep(c.before) && c.failingStep.empty()) {
        EXPECT_EQ(results.size(), 6u);
    }
    EXPECT_EQ(entries(logbookFrom), c.entries);
    EXPECT_EQ(unitError(), c.unitError);
    // The strings hold the target, the value and the answer and are compared whole, so a row must
    // spell a command exactly as the trace does, including its "-> true".
    auto const sent = commands(traceFrom);
    for (auto const& command : c.notRun) {
        EXPECT_EQ(std::count(sent.begin(), sent.end(), command), 0) << command;
    }
    for (auto const& command : c.ran) {
        // Exactly once, so a command that is repeated fails the row as well.
        EXPECT_EQ(std::count(sent.begin(), sent.end(), command), 1) << command;
    }
    EXPECT_EQ(rig.workerFailures(), std::vector<std::string>{});
}

// The parameters of an entry: the module and the check's text.
std::string amp(std::string const& code, unsigned bus, unsigned module, std::string const& service)
{
    // The text goes in as it is, so quotes inside it must already be escaped for JSON. With code
    // E7, bus 0, module 0 and text T the result is E7 unit=0 {"bus":0,"module":0,"service":"T"}.
    return code + " unit=0 {\"bus\":" + std::to_string(bus) + ",\"module\":" + std::to_string(module) +
           ",\"service\":\"" + service + "\"}";
}

// For entries without a check's text, such as refused commands: E44, bus 1 and module 0 give E44
// unit=0 {"bus":1,"module":0}.
std::string amp(std::string const& code, unsigned bus, unsigned module)
{
    return code + " unit=0 {\"bus\":" + std::to_string(bus) + ",\"module\":" + std::to_string(module) + "}";
}

// The last two numbers are the bus and the module. The backslashes survive the C++ literal because
// the name stands inside a JSON string, where its quotes appear escaped. These strings are built
// at program start in the order of the file, so they must stay above the table that uses them.
std::string const main00 = "amp.0.0.0\\\"mainAmpCDE\\\"";
std::string const main10 = "amp.0.1.0\\\"mainAmpCDE\\\"";
std::string const pre01 = "amp.0.0.1\\\"preAmpCDE\\\"";

auto bindingFault(std::string row)
{
    // The row is captured by value, because the function is called long after the table was built.
    return [row](RfOldOnTheRig& t) { t.rig.faults().set(row, BindingFaults::Kind::answerFalse); };
}

/// A stuck reading, reached the business `settle` later.
auto stuckAt(std::string board, std::string table, std::string channel, double value,
             std::chrono::milliseconds settle = 0ms)
{
    // Everything is captured by value for the same reason as above. The sleep matters when the
    // fault is made just before the step that tests the reading: GateAtOperate waits 60 ms so that
    // the business knows the 1.5 mA by then.
    return [=](RfOldOnTheRig& t) {
        t.stuck(board, table, channel, value);
        t.rig.sleep(settle);
    };
}

std::vector<FailureCase> const failureCases = {
    // --- On: supplies and relays ------------------------------------------------------
    {"PabSupply18V5", stuckAt("acb", "adc", "VDD_NT0", 18.5), "", "OnStep2CheckVoltagesAndDrainOn",
     {"E73 unit=0 {\"service\":\"vddPs0=18.5V min=20.0V max=24.0V for \\\"VTA930CDE200\\\"\",\"value\":\"0\"}"},
     true,
     {"pab 0: drainSwOn true -> true"},
     {},
     2160ms},
    {"Minus5VStuck", stuckAt("amp 0.0", "adc", "M5V_ADC_MESS", -3.0), "", "OnStep2CheckVoltagesAndDrainOn",
     {amp("E7", 0, 0, main00 + " CheckM5V=-3.0V out of range(-5.8V..-4.8V)")},
     true,
     {"pab 0: drainSwOn true -> true"}},
    {"Plus6VSwitchedLow", stuckAt("amp 1.0", "adc", "P6V_INT_SWITCHED", 5.0), "", "OnStep2CheckVoltagesAndDrainOn",
     {amp("E214", 1, 0, main10 + " CheckP6VIntSwitched=5.0V out of range(5.5V..6.5V)")},
     true,
     {"pab 0: drainSwOn true -> true"}},
    {"PreamplifierDrainSupplyLow", stuckAt("amp 0.1", "adc", "VDD_INT", 10.0), "", "OnStep2CheckVoltagesAndDrainOn",
     {amp("E202", 0, 1, pre01 + " CheckVddRelayOn=10.0V out of range(12.0V..17.0V)")},
     true,
     {"pab 0: drainSwOn true -> true"}},
    // --- On: drain switches and Vdd ---------------------------------------------------
    {"DrainOnMaxima",
     [](RfOldOnTheRig& t) {
         // Three maxima are exceeded on two amplifiers at once, and all three are reported, so the
         // test does not stop at the first. The PAB drain is on by then, but the amplifier's own
         // drain switch must not follow.
         t.stuck("amp 0.0", "adc", "VDD", 25.0);
         t.stuck("amp 0.0", "adc", "VD_DRV", 53.0);
         t.stuck("amp 1.0", "adc", "VD_PRE_DRV", 17.0);
     },
     "",
     "OnStep2CheckVoltagesAndDrainOn",
     {amp("E202", 0, 0, main00 + " vdd=25.0V is > max(24.0V)"), amp("E225", 0, 0, main00 + " vdDrv=53.0V is > max(51.9V)"),
      amp("E226", 1, 0, main10 + " vdPreDrv=17.0V is > max(16.0V)")},
     true,
     {"amp 0.0: gpioSet(vdd1Off) false -> true"},
     {"pab 0: drainSwOn true -> true"}},
    {"DrainOnWarnings",
     [](RfOldOnTheRig& t) {
         // The drain switches of 1.0 left on: its drains follow the PAB.
         auto* amp = t.rig.hwOld().GetAmps().GetAmp({1, 0});
         // The argument is the off signal, so false leaves the drain connected. The tests then
         // read 21.9 V where 1.0 V is the limit, which only warns: RF on still completes.
         amp->Vdd0Off(false);
         amp->Vdd1Off(false);
     },
     "",
     "",
     {amp("W218", 1, 0, main10 + " CheckVdd0Off=21.9V out of range(0.0V..1.0V)"),
      amp("W219", 1, 0, main10 + " CheckVdd1Off=21.9V out of range(0.0V..1.0V)")}},
    {"VddOffRefused",
     [](RfOldOnTheRig& t) {
         // The binding counts the switches from 0 and the trace from 1. With Vdd0Off of 0.0 and
         // Vdd1Off of 1.0 refused, the two that still run appear as vdd2Off of 0.0 and vdd1Off of
         // 1.0: one refusal does not hold back the others.
         t.rig.faults().set("amp 0.0 Vdd0Off", BindingFaults::Kind::answerFalse);
         t.rig.faults().set("amp 1.0 Vdd1Off", BindingFaults::Kind::answerFalse);
     },
     "OnStep2CheckVoltagesAndDrainOn",
     "OnStep2CheckVoltagesAndDrainOn",
     {amp("E212", 0, 0), amp("E213", 1, 0)},
     true,
     {"amp 0.0: setBiasCurrents {160, 160, 160, 160, 160, 160, 160, 160} -> true"},
     {"amp 1.0: gpioSet(vdd1Off) false -> true", "amp 0.0: gpioSet(vdd2Off) false -> true"}},
    {"VddMaxima",
     [](RfOldOnTheRig& t) {
         // The channels count from 1 and the entries from 0, so VDD_1 is reported as vdd0. The
         // 25.0 V is caught twice: above 1.0 V while the drains should be off, a warning, and
         // later above the 24.0 V maximum, which fails the step.
         t.stuck("amp 0.0", "adc", "VDD_1", 25.0);
         t.stuck("amp 1.0", "adc", "VDD_2", 25.0);
     },
     "",
     "OnStep2CheckVoltagesAndDrainOn",
     {amp("W218", 0, 0, main00 + " CheckVdd0Off=25.0V out of range(0.0V..1.0V)"),
      amp("W219", 1, 0, main10 + " CheckVdd1Off=25.0V out of range(0.0V..1.0V)"),
      amp("E215", 0, 0, main00 + " vdd0=25.0V is > max(24.0V)"), amp("E216", 1, 0, main10 + " vdd1=25.0V is > max(24.0V)")},
     true,
     {"amp 0.0: setBiasCurrents {160, 160, 160, 160, 160, 160, 160, 160} -> true"}},
    {"TrackingWarnings", stuckAt("amp 1.0", "adc", "VDD", 23.0), "", "",
     {amp("W223", 1, 0, main10 + " CheckVdd0ForVdd=21.9V out of range(22.5V..23.5V)"),
      amp("W224", 1, 0, main10 + " CheckVdd1ForVdd=21.9V out of range(22.5V..23.5V)")}},
    {"GateCurrent", stuckAt("amp 0.0", "adc", "I_G1_1_AD", -3.0), "", "",
     {amp("W97", 0, 0, main00 + " GateTRANS0=-3.0mA out of range(-2.0mA..1.0mA)"),
      amp("W222", 0, 0, main00 + " GateTRANS0=-3.0mA out of range(-2.0mA..1.0mA)")}},
    // --- On: main amplifiers ----------------------------------------------------------
    {"BiasRefused", bindingFault("amp 1.0 BiasCurrent"), "SetAmpsBiasAndStandby", "SetAmpsBiasAndStandby",
     {amp("E44", 1, 0)},
     true,
     {"amp 0.0: opState standby -> true", "amp 1.0: opState standby -> true"},
     {"amp 0.0: setBiasCurrents {160, 160, 160, 160, 160, 160, 160, 160} -> true"}},
    {"StandbyRefused", bindingFault("amp 0.0 OpState"), "SetAmpsBiasAndStandby", "SetAmpsBiasAndStandby",
     {amp("E12", 0, 0)},
     true,
     {"amp 0.0: potiSet(currDrain) 1023 -> true"},
     {"amp 1.0: opState standby -> true"}},
    {"PreamplifierThreshold", bindingFault("amp 0.1 PotiThrCntrl"), "ProtectionThresholds", "ProtectionThresholds",
     {amp("E9", 0, 1)},
     true,
     {"amp 0.0: potiSet(currDrain) 600 -> true"}},
    {"MainThreshold", bindingFault("amp 0.0 PotiThrCntrl"), "ProtectionThresholds", "ProtectionThresholds",
     {amp("E209", 0, 0)},
     true,
     {"amp 0.0: potiSet(voltPreDrv) 700 -> true"},
     {"amp 1.0: potiSet(thrCntrl) 810 -> true", "amp 0.0: potiSet(currGate) 500 -> true"}},
    {"DrainPotentiometer", bindingFault("amp 1.0 PotiCurrDrain"), "ProtectionThresholds", "ProtectionThresholds",
     {amp("E207", 1, 0)},
     true,
     {"amp 0.0: potiSet(currGate) 500 -> true"},
     {"amp 0.0: potiSet(currDrain) 600 -> true"}},
    {"GatePotentiometer", bindingFault("amp 0.0 PotiCurrGate"), "ProtectionThresholds", "ProtectionThresholds",
     {amp("E208", 0, 0)},
     true,
     {"amp 0.0: potiSet(thrCntrl) 800 -> true"},
     {"amp 1.0: potiSet(currGate) 510 -> true"}},
    {"PreDriverPotentiometer", bindingFault("amp 1.0 PotiVoltPreDrv"), "ProtectionThresholds",
     "ProtectionThresholds",
     {amp("E210", 1, 0)},
     true,
     {"acb: ModuleportAmplOn(0) true -> true"},
     {"amp 0.0: potiSet(voltPreDrv) 700 -> true"}},
    {"ModulePort", bindingFault("Moduleport0AmplOn"), "SetAmpsOperate", "SetAmpsOperate",
     {"E203 unit=0 {\"value\":\"0\"}"},
     true,
     {"amp 0.0: opState operate -> true"}},
    {"GateAtOperate", stuckAt("amp 1.0", "adc", "I_G1_1_AD", 1.5, 60ms), "SetAmpsOperate", "",
     {amp("W222", 1, 0, main10 + " GateTRANS0=1.5mA out of range(-2.0mA..1.0mA)")}},
    {"OperateRefused", bindingFault("amp 1.0 OpState"), "SetAmpsOperate", "SetAmpsOperate",
     {amp("E13", 1, 0)},
     true,
     {"amp 0.1: initGain -15 -> true"},
     {"amp 0.0: opState operate -> true"}},
    // --- On: preamplifier -------------------------------------------------------------
    {"InitialGainRefused", bindingFault("amp 0.1 GainInit"), "PreAmpsOn", "PreAmpsOn",
     {amp("E14", 0, 1, "-15.00dB")},
     true,
     {"amp 0.1: EnableSplitter true -> true", "amp 0.1: gain 3 -> true"}},
    {"OverDrive",
     [](RfOldOnTheRig& t) {
         // A logical input is set instead of a stuck reading, and the 60 ms let it reach the
         // business before the step. Overdrive leaves an entry but neither fails a step nor sets
         // the unit error, and the preamplifier still goes to operate.
         t.rig.plant().set(t.signal("amp 0.1", "gpio", "OVERDRIVE"), 1.0);
         t.rig.sleep(60ms);
     },
     "SetAmpsOperate",
     "",
     {"E unit=0 \"" + std::string("amp.0.0.1\"preAmpCDE\" CheckOverDrive") + "\""},
     false,
     {},
     {"amp 0.1: opState operate -> true"}},
    // --- Off ----------------------------------------------------------------------------
    {"OffRefused", bindingFault("amp 0.0 OpState"), "MainAmpsOff", "MainAmpsOff",
     {amp("E10", 0, 0)},
     true,
     {},
     {"amp 1.0: opState off -> true", "amp 0.0: potiSet(voltPreDrv) 0 -> true", "acb: ModuleportAmplOn(0) false -> true",
      "pab 0: drainSwOn false -> true", "amp 0.0: gpioSet(onOffP6V) false -> true"}},
    {"VddNotOff", stuckAt("amp 1.0", "adc", "VDD", 5.0), "MainAmpsOff", "MainAmpsOff",
     {amp("E217", 1, 0, main10 + " CheckVddOff=5.0V out of range(0.0V..1.5V)")},
     true,
     {},
     {"amp 1.0: gpioSet(onOffM6V) false -> true"},
     // The 2 s pause and not a slice more: the drains-off test does not wait.
     2000ms},
    {"DrainsNotOff",
     [](RfOldOnTheRig& t) {
         // Both drains read 3.0 V against a limit of 1.0 V. After RF off this has its own codes,
         // W220 and W221 instead of W218 and W219, and does not fail the step.
         t.stuck("amp 0.0", "adc", "VDD_1", 3.0);
         t.stuck("amp 0.0", "adc", "VDD_2", 3.0);
     },
     "MainAmpsOff",
     "",
     {amp("W220", 0, 0, main00 + " CheckVdd0Off=3.0V out of range(0.0V..1.0V)"),
      amp("W221", 0, 0, main00 + " CheckVdd1Off=3.0V out of range(0.0V..1.0V)")}},
    {"Plus6VStillOn", stuckAt("amp 1.0", "adc", "P6V_INT_SWITCHED", 6.0), "OffStep3RelayOffAndRfVoltagesOff", "",
     {amp("W214", 1, 0, main10 + " CheckP6VIntSwitchedOff=6.0V is > max(0.5V)")},
     false,
     {"amp 1.0: gpioSet(onOffM6V) false -> true"},
     {"amp 0.0: gpioSet(onOffM6V) false -> true"}},
    {"Minus5VNotDecayed", stuckAt("amp 0.0", "adc", "M5V_ADC_MESS", -5.0), "OffStep3RelayOffAndRfVoltagesOff", "",
     {amp("W7", 0, 0, main00 + " CheckM5VOff=-5.0V is < min(-4.2V)")},
     false,
     {"amp 1.0: gpioSet(onOffP6V) true -> true"},
     {"amp 0.0: gpioSet(onOffM6V) false -> true", "amp 0.0: gpioSet(onOffP6V) true -> true"}},
};

// Makes one test per row, named after the row, so a single fault can be run with a filter.
INSTANTIATE_TEST_SUITE_P(Table, RfOldFailures, ::testing::ValuesIn(failureCases),
                         [](auto const& info) { return info.param.name; });

} // namespace
} // namespace businesslogic::vtx::test

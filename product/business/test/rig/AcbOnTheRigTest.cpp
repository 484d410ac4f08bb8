// The ACB module on the unit rig with the CDE unit, on the test clock: its
// init, the supply potentiometers and the drain-voltage check with its
// deadline, the pre-amplifier ports, the mute and Aux5 steps and the module
// operations.

#include "unit/hw/acb/Acb.h"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/LogLines.h"
#include "kit/ManualTime.h"
#include "kxmbsim/plant/Plant.h"
#include "lgb/Params.h"
#include "rig/UnitRig.h"
#include "unit/hw/HwOld.h"
#include "unit/limits/ILimitsTempGet.h"

namespace businesslogic::vtx::test {
namespace {

using namespace std::chrono_literals;
using tarvel::vop::vtx::enums::LogbookEntryType;
using tarvel::vop::vtx::structs::BusPotiValue;
using tarvel::vop::vtx::structs::LogbookEntry;

/// "E73 <params>".
std::string entryStr(LogbookEntry const& entry)
{
    char const letter = entry.type == LogbookEntryType::info ? 'I' : entry.type == LogbookEntryType::warning ? 'W' : 'E';
    return std::string(1, letter) + std::to_string(entry.code) + " " + entry.details.params;
}

std::string e73(std::string const& text)
{
    return "E73 " + lgb::params::createService(text);
}

class AcbOnTheRig : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(rig.start());
        rig.sleep(40ms);
    }

    Acb& acb() { return rig.acb(); }

    std::vector<std::string> entries() const
    {
        std::vector<std::string> texts;
        for (auto const& entry : rig.logbook()) {
            texts.push_back(entryStr(entry));
        }
        return texts;
    }

    /// The driver's calls, without the slots the inputs are fed by.
    std::vector<TracedCall> commands()
    {
        auto calls = rig.trace().calls();
        std::erase_if(calls, [](TracedCall const& call) { return call.name.rfind("Slot", 0) == 0; });
        return calls;
    }

    /// The reading of supply 0 as the plant gives it from now on.
    void supply0(double volts)
    {
        rig.plant().set(kxmbsim::plant::resolveSignal(rig.plant().boards(), "acb", "adc", "VDD_NT0"), volts);
        rig.sleep(60ms);
        ASSERT_DOUBLE_EQ(rig.acbIn().VddPs0(), volts);
    }

    LogLines logs;
    UnitRig rig;
};

TEST_F(AcbOnTheRig, InitConfirmsBothInterlocksAndSignalsRfOffOnAux5)
{
    // start() ran the ACB's init after the hardware model's.
    auto const calls = commands();
    std::vector<TracedCall> const init = {{"CntrInterlGrConfirm(0)", "true", "true"},
                                          {"CntrInterlGrConfirm(1)", "true", "true"},
                                          {"OutputAux(4)", "true", "true"}};
    ASSERT_GE(calls.size(), init.size());
    EXPECT_EQ(std::vector<TracedCall>(calls.begin(), calls.begin() + init.size()), init);
    EXPECT_EQ(acb().addr(), (hw::BusModule{0, 0}));
}

TEST_F(AcbOnTheRig, OnlyTheSuppliesOfStepOneAreWrittenAndChecked)
{
    rig.trace().clear();
    acb().onStep1SetPotis({BusPotiValue{1, 700}, BusPotiValue{5, 800}});
    EXPECT_EQ(commands(), (std::vector<TracedCall>{{"PotiPs(1)", "700", "true"}}));
    // Supply 1 stays at 0 V in this unit (no PAB on bus 1).
    EXPECT_FALSE(acb().onStep2CheckVddNt(testClock().now()));
    EXPECT_EQ(entries(), std::vector<std::string>{e73("vddNt1=0.0V out of range(20.0V..24.0V)")});

    // An empty list: nothing written, nothing checked, no time spent.
    rig.trace().clear();
    acb().onStep1SetPotis({});
    auto const before = testClock().now();
    EXPECT_TRUE(acb().onStep2CheckVddNt(before));
    EXPECT_EQ(testClock().now(), before);
    EXPECT_EQ(commands(), std::vector<TracedCall>{});
    EXPECT_EQ(entries().size(), 1u);
}

TEST_F(AcbOnTheRig, BothSuppliesAreCheckedEvenWhenTheFirstFails)
{
    acb().onStep1SetPotis({BusPotiValue{0, 600}, BusPotiValue{1, 700}});
    EXPECT_FALSE(acb().onStep2CheckVddNt(testClock().now()));
    EXPECT_EQ(entries(), (std::vector<std::string>{e73("vddNt0=0.0V out of range(20.0V..24.0V)"),
                                                   e73("vddNt1=0.0V out of range(20.0V..24.0V)")}));
}

TEST_F(AcbOnTheRig, TheDrainVoltageMayLieOnItsLimitsAndFailsTwoHundredMillisecondsAfterTheDeadline)
{
    acb().onStep1SetPotis({BusPotiValue{0, 600}});
    for (double const volts : {20.0, 24.0}) {
        SCOPED_TRACE(volts);
        supply0(volts);
        auto const start = testClock().now();
        EXPECT_TRUE(acb().onStep2CheckVddNt(start));
        EXPECT_EQ(testClock().now(), start) << "passed at the first test";
    }
    EXPECT_EQ(entries(), std::vector<std::string>{});

    supply0(19.9);
    auto const start = testClock().now();
    EXPECT_FALSE(acb().onStep2CheckVddNt(start));
    EXPECT_GE(testClock().now() - start, 200ms);
    EXPECT_LT(testClock().now() - start, 240ms);
    EXPECT_EQ(entries(), std::vector<std::string>{e73("vddNt0=19.9V out of range(20.0V..24.0V)")});
    EXPECT_EQ(logs.count("checkVddNt vddNt0=19.9V out of range(20.0V..24.0V)"), 1u) << logs.output();

    // The deadline is the caller's: one that passed 150 ms ago leaves 50 ms.
    auto const late = testClock().now();
    EXPECT_FALSE(acb().checkVddNt(late - 150ms, 0));
    EXPECT_GE(testClock().now() - late, 40ms);
    EXPECT_LT(testClock().now() - late, 80ms);
}

TEST_F(AcbOnTheRig, AVoltageThatSettlesBeforeTheDeadlinePasses)
{
    acb().onStep1SetPotis({BusPotiValue{0, 600}});
    // The relay is switched now; the supply reaches its window after the
    // plant's 60 ms, well within the check's time.
    ASSERT_TRUE(rig.hwOld().pabs_.GetPab(0)->RelayOn(true));
    auto const start = testClock().now();
    EXPECT_TRUE(acb().onStep2CheckVddNt(start));
    EXPECT_GE(testClock().now() - start, 60ms);
    EXPECT_LE(testClock().now() - start, 120ms);
    EXPECT_EQ(entries(), std::vector<std::string>{});
}

TEST_F(AcbOnTheRig, ThePreAmplifierPortsAreTheBusesOfTheAddressesEachSwitchedOnce)
{
    rig.trace().clear();
    EXPECT_TRUE(acb().onStep3SetPreAmpPorts({{1, 0}, {1, 1}, {2, 0}}));
    EXPECT_EQ(commands(), (std::vector<TracedCall>{{"ModuleportAmplOn(1)", "true", "true"},
                                                   {"ModuleportAmplOn(2)", "true", "true"}}));
    rig.trace().clear();
    EXPECT_TRUE(acb().offStep1());
    EXPECT_EQ(commands(), (std::vector<TracedCall>{{"ModuleportAmplOn(1)", "false", "true"},
                                                   {"ModuleportAmplOn(2)", "false", "true"}}));
    EXPECT_EQ(entries(), std::vector<std::string>{});

    // A refused port is written down with its number; the next is still
    // switched.
    rig.faults().set("Moduleport1AmplOn", BindingFaults::Kind::answerFalse);
    rig.trace().clear();
    EXPECT_FALSE(acb().onStep3SetPreAmpPorts({{1, 0}, {2, 0}}));
    EXPECT_EQ(commands(), (std::vector<TracedCall>{{"ModuleportAmplOn(1)", "true", "false"},
                                                   {"ModuleportAmplOn(2)", "true", "true"}}));
    EXPECT_EQ(entries(), std::vector<std::string>{"E203 " + lgb::params::createValue("1")});

    // None: nothing to switch, true.
    rig.trace().clear();
    EXPECT_TRUE(acb().onStep3SetPreAmpPorts({}));
    EXPECT_TRUE(acb().offStep1());
    EXPECT_EQ(commands(), std::vector<TracedCall>{});
}

TEST_F(AcbOnTheRig, TheMuteAndAux5StepsCommandTheirOutputs)
{
    struct Step
    {
        char const* name;
        void (Acb::*step)();
        TracedCall first;
        std::size_t count;
    };
    for (Step const& s : {Step{"onStep1MuteModulePorts", &Acb::onStep1MuteModulePorts,
                                {"enableMuteMode", "false", "true"}, 9},
                           Step{"onStep2MuteModulePorts", &Acb::onStep2MuteModulePorts,
                                {"enableMuteMode", "true", "true"}, 9},
                           Step{"offStep2", &Acb::offStep2, {"enableMuteMode", "false", "true"}, 9},
                           Step{"onStep3SetAux5", &Acb::onStep3SetAux5, {"OutputAux(4)", "false", "true"}, 1},
                           Step{"offStep3", &Acb::offStep3, {"OutputAux(4)", "true", "true"}, 1}}) {
        SCOPED_TRACE(s.name);
        rig.trace().clear();
        (acb().*s.step)();
        auto const calls = commands();
        ASSERT_EQ(calls.size(), s.count);
        EXPECT_EQ(calls.front(), s.first);
    }
}

TEST_F(AcbOnTheRig, TheModuleOperationsGoThroughTheInputsAndHaveNoTemperature)
{
    logs.clear();
    EXPECT_DOUBLE_EQ(acb().temperatureAverage(), 0.0);
    EXPECT_DOUBLE_EQ(acb().temperatureMax(), 0.0);
    EXPECT_EQ(logs.texts("warning"), (std::vector<std::string>{"!IMPLEMENTED - using default value 0",
                                                               "!IMPLEMENTED - using default value 0"}));
    EXPECT_TRUE(acb().init());
    acb().reset();
    struct NoLimits : ILimitsTempGet
    {
        tarvel::vop::vtx::structs::ValueUnsignedWithErrorMessage tempGet(
            tarvel::vop::vtx::enums::limits::Temps) const override
        {
            ADD_FAILURE() << "the ACB consults no limits";
            return {};
        }
    };
    EXPECT_TRUE(acb().checkTemperatures(NoLimits{}));

    // A rail out of its window is reported by the inputs at the third check
    // in a row; the module's check answers true all the same.
    rig.plant().set(kxmbsim::plant::resolveSignal(rig.plant().boards(), "acb", "adc", "P5V"), 5.8);
    rig.sleep(60ms);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(acb().checkVoltages());
    }
    auto const written = entries();
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.back().rfind("W250 ", 0), 0u) << written.back();
}

} // namespace
} // namespace businesslogic::vtx::test

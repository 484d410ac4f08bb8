// The unit rig on the in-process simulator with the CDE unit: ACB output
// commands reaching the board model through the binding, the mute mode,
// the PAB supply reaching the ACB inputs on fake time, and fake sleeps that
// cost no real time.

#include "rig/UnitRig.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <variant>

#include <gtest/gtest.h>

#include "businesslogic/vtx/hw/IHardware.h"
#include "businesslogic/vtx/hw/acb/IAcb.h"
#include "businesslogic/vtx/hw/acb/IAcbIn.h"
#include "businesslogic/vtx/hw/pab/IPab.h"
#include "businesslogic/vtx/hw/pab/IPabs.h"
#include "kit/ManualTime.h"
#include "kxmbsim/Engine.h"
#include "kxmbsim/Faults.h"
#include "kxmbsim/models/AcbModel.h"
#include "kxmbsim/plant/Plant.h"
#include "kit/AcbRecorders.h"
#include "kit/TestBusiness.h"
#include "kit/TestUnit.h"
#include "tarvel/system/Exception.h"
#include "tarvel/system/test/LoggingFixture.h"
#include "unit/hw/AcbIn.h"
#include "unit/hw/AcbOut.h"

namespace businesslogic::vtx::test {
namespace {

using namespace std::chrono_literals;

// Counts matches that do not overlap, since the search resumes after the whole match: "aa" in
// "aaaa" gives 2. `part` must not be empty, as the search would then find the same place forever.
std::size_t countOf(std::string const& text, std::string const& part)
{
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

// Each test gets its own rig, built but not started, so a test can place settings, plant events
// and hooks before start(). rig.sleep() steps the test and simulator clocks, syncs the engine and
// drains the worker before it returns, which is why the tests read inputs, traces and counters
// right after it without waiting.
class UnitRigTest : public ::testing::Test
{
protected:
    // The signal is looked up among the boards of the running plant; plant() throws if the
    // scenario has none.
    kxmbsim::plant::Signal acbSignal(std::string const& table, std::string const& channel)
    {
        return kxmbsim::plant::resolveSignal(rig.plant().boards(), "acb", table, channel);
    }

    /// Switches the supply of bus 0 on and waits past its delay.
    void supplyOn()
    {
        auto* pab = std::get<hw::IPabLambda*>(rig.hardware().pabs().get(hw::BusModule{0, 0}));
        ASSERT_NE(pab, nullptr);
        ASSERT_TRUE(pab->out().relayOn(true));
        // The reading is still 0 at 40 ms after the relay closes and up at 100 ms, as the test of
        // the plant delay shows. A failed ASSERT above leaves only this helper; the calling test
        // goes on.
        rig.sleep(100ms);
    }

    // Reads the simulated board itself, not the driver's or the unit's view of it. True needs both
    // outputs on, so false means that at least one is off.
    bool rfInhibitOutputs()
    {
        bool on = false;
        rig.engine().withModel<kxmbsim::models::AcbModel>(
            kxmbsim::BoardSlot::acb(), [&](auto& acb) { on = acb.gpioOutputs[47] && acb.gpioOutputs[48]; });
        return on;
    }

    // Declared before the rig, so it is constructed first and destroyed last and covers the rig's
    // construction and teardown too.
    tarvel::system::test::LoggingFixture logs;
    UnitRig rig;
};

TEST_F(UnitRigTest, RfInhibitReachesTheAcbModelAndTheTraceAndARefusalAnswersFalse)
{
    ASSERT_TRUE(rig.start());
    // Puts the outputs into a known state, so that the later change to true can only come from the
    // traced command.
    rig.acbOut().rfInhibit(false);
    EXPECT_FALSE(rfInhibitOutputs());
    rig.trace().clear();
    EXPECT_TRUE(rig.acbOut().rfInhibit(true));
    EXPECT_TRUE(rfInhibitOutputs());
    EXPECT_EQ(rig.trace().calls("rfInhibit"), (std::vector<TracedCall>{{"rfInhibit", "true", "true"}}));

    // The board refuses its hardware access: the command answers false.
    kxmbsim::Fault refusal;
    refusal.kind = kxmbsim::FaultKind::ResultBitZero;
    refusal.persistent = true;
    rig.engine().addFault(refusal);
    EXPECT_FALSE(rig.acbOut().rfInhibit(false));
    // The trace still holds the earlier accepted call, so only the last entry is compared.
    EXPECT_EQ(rig.trace().calls("rfInhibit").back(), (TracedCall{"rfInhibit", "false", "false"}));
    // Clearing the trace leaves the log alone: the commands false, true and the refused false make
    // three.
    EXPECT_EQ(countOf(logs.output(), "AcbOut:rfInhibit"), 3u) << logs.output();
    EXPECT_GE(countOf(logs.output(), " failed"), 1u) << logs.output();
}

TEST_F(UnitRigTest, ABindingFaultAnswersFalseOrThrowsWithoutCallingTheDriver)
{
    ASSERT_TRUE(rig.start());
    // With the outputs off beforehand, a command for true that got through to the driver would
    // show in the model.
    rig.acbOut().rfInhibit(false);
    rig.trace().clear();
    // Faults go by the row's business name, "RfInhibit", while the trace uses the function's name,
    // "rfInhibit".
    rig.faults().set("RfInhibit", BindingFaults::Kind::answerFalse);
    EXPECT_FALSE(rig.acbOut().rfInhibit(true));
    EXPECT_FALSE(rfInhibitOutputs());
    rig.faults().set("RfInhibit", BindingFaults::Kind::throwException);
    // The plain output passes the platform exception on to its caller; the
    // driver is not reached.
    EXPECT_THROW(rig.acbOut().rfInhibit(true), tarvel::system::Exception);
    EXPECT_FALSE(rfInhibitOutputs());
    // Calls stopped by a fault are traced as well, with "false" or "threw" as their result.
    EXPECT_EQ(rig.trace().calls("rfInhibit"),
              (std::vector<TracedCall>{{"rfInhibit", "true", "false"}, {"rfInhibit", "true", "threw"}}));
    rig.faults().clear();
    rig.acbOut().rfInhibit(true);
    EXPECT_TRUE(rfInhibitOutputs());
}

TEST_F(UnitRigTest, MutingTheModulePortsSwitchesTheMuteModeThenTheEightOutputsInTheTablesOrder)
{
    ASSERT_TRUE(rig.start());
    rig.trace().clear();
    rig.acbOut().CntrMuteModuleport(true);
    EXPECT_EQ(countOf(logs.output(), "enableMuteMode for hwdriver: true"), 1u) << logs.output();
    auto calls = rig.trace().calls();
    // The input feed writes its slot calls into the same trace from the worker, so they are
    // dropped before the exact comparison. What remains is the mute mode and then 2 x 4 outputs,
    // nine calls.
    std::erase_if(calls, [](TracedCall const& call) { return call.name.rfind("Slot", 0) == 0; });
    EXPECT_EQ(calls, (std::vector<TracedCall>{
                         {"enableMuteMode", "true", "true"},
                         {"CntrMuteModuleport(0, 0)", "true", "true"},
                         {"CntrMuteModuleport(0, 1)", "true", "true"},
                         {"CntrMuteModuleport(0, 2)", "true", "true"},
                         {"CntrMuteModuleport(0, 3)", "true", "true"},
                         {"CntrMuteModuleport(1, 0)", "true", "true"},
                         {"CntrMuteModuleport(1, 1)", "true", "true"},
                         {"CntrMuteModuleport(1, 2)", "true", "true"},
                         {"CntrMuteModuleport(1, 3)", "true", "true"},
                     }));
}

TEST_F(UnitRigTest, TheSupplyOfBusZeroReachesTheAcbInputsAfterThePlantDelayOnFakeTime)
{
    ASSERT_TRUE(rig.start());
    rig.sleep(40ms);
    EXPECT_EQ(rig.acbIn().VddPs0(), 0.0);
    auto* pab = std::get<hw::IPabLambda*>(rig.hardware().pabs().get(hw::BusModule{0, 0}));
    ASSERT_NE(pab, nullptr);
    ASSERT_TRUE(pab->out().relayOn(true));
    rig.sleep(40ms);
    EXPECT_EQ(rig.acbIn().VddPs0(), 0.0) << "inside the supply's delay";
    // 40 ms and 60 ms make 100 ms since the relay was switched on, which is past the delay.
    rig.sleep(60ms);
    EXPECT_GE(rig.acbIn().VddPs0(), 20.0);
    EXPECT_LE(rig.acbIn().VddPs0(), 24.0);
}

TEST_F(UnitRigTest, AStuckSupplyReadingStaysAndAMissingOneFeedsNoVoltageSlot)
{
    ASSERT_TRUE(rig.start());
    kxmbsim::plant::SignalFault stuck;
    stuck.signal = acbSignal("adc", "VDD_NT0");
    stuck.kind = kxmbsim::plant::FaultKind::Stuck;
    // Below the 20 to 24 V of a working supply, so the stuck value cannot be mistaken for a real
    // reading.
    stuck.value = 18.5;
    rig.plant().addFault(stuck);
    supplyOn();
    rig.sleep(200ms);
    EXPECT_DOUBLE_EQ(rig.acbIn().VddPs0(), 18.5);

    rig.plant().clearFaults();
    // The supply has been on for long, so only a new measurement is needed here, not another
    // supply delay.
    rig.sleep(40ms);
    EXPECT_GE(rig.acbIn().VddPs0(), 20.0);
    EXPECT_LE(rig.acbIn().VddPs0(), 24.0);

    kxmbsim::plant::SignalFault missing;
    missing.signal = acbSignal("adc", "VDD_NT0");
    missing.kind = kxmbsim::plant::FaultKind::Missing;
    rig.plant().addFault(missing);
    // Lets readings taken before the fault run through, so that the trace cleared next holds only
    // calls made while the signal is missing.
    rig.sleep(40ms);
    rig.trace().clear();
    rig.sleep(200ms);
    EXPECT_FALSE(rig.hardware().acb().in().voltage().value().has_value());
    for (auto const& call : rig.trace().calls()) {
        EXPECT_TRUE(call.name != "SlotVoltage" && call.name != "SlotVddPs0" && call.name != "SlotVddPs1")
            << call.name << " " << call.argument;
    }
}

TEST_F(UnitRigTest, AnInterlockOpeningAtItsPlantTimeReachesTheInputsOnTheWorkerAndSwitchesRfOff)
{
    rig.business().settings().modeInterlock1 = tarvel::vop::vtx::enums::InterlockMode::automatic;
    ASSERT_NE(rig.systemMaster(), nullptr);
    rig.systemMaster()->rfOn = true;
    // The line going to 0 means open: the slot is traced with "false" while Interlock1Open() turns
    // true. The test's sleeps add up to 1160 ms before the event and 1240 ms after it, 40 ms clear
    // on either side.
    rig.plant().addEvent({1200ms, acbSignal("gpio", "INTERLOCK_GR0_CNTR"), 0.0});
    // Atomic because the observer may run on the worker while the test thread reads the counts.
    std::atomic<unsigned> openedOnWorker{0};
    std::atomic<unsigned> openedElsewhere{0};
    // Connected before start() so that no change is missed; an empty or closed state is not
    // counted.
    auto connection = rig.unit().isInterlockOpenVal().connect([&](std::optional<bool> const& open) {
        if (open && *open) {
            ++(rig.onWorker() ? openedOnWorker : openedElsewhere);
        }
    });
    ASSERT_TRUE(rig.start());
    rig.sleep(1160ms);
    EXPECT_FALSE(rig.acbIn().Interlock1Open());
    EXPECT_EQ(rig.systemMaster()->calls(), std::vector<std::string>{});
    rig.trace().clear();

    rig.sleep(80ms);
    EXPECT_TRUE(rig.acbIn().Interlock1Open());
    EXPECT_FALSE(rig.acbIn().Interlock2Open());
    EXPECT_EQ(rig.trace().calls("SlotInterlockGr0Cntr").back(), (TracedCall{"SlotInterlockGr0Cntr", "false", ""}));
    EXPECT_EQ(openedOnWorker.load(), 1u);
    EXPECT_EQ(openedElsewhere.load(), 0u);
    auto const calls = rig.systemMaster()->calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "RfOnMutex(false)"), calls.end()) << ::testing::PrintToString(calls);
    EXPECT_FALSE(rig.systemMaster()->rfOn.load());
    EXPECT_EQ(rig.limitsOld().setInterlockOpen.load(), 1u);
    EXPECT_EQ(rig.workerFailures(), std::vector<std::string>{});
    // The observer refers to local counters, and the rig outlives the test body.
    connection.disconnect();
}

TEST_F(UnitRigTest, FakeSleepsCostNoRealTimeAndADeadlineLoopCostsItsSlices)
{
    ASSERT_TRUE(rig.start());
    auto const realStart = std::chrono::steady_clock::now();
    auto const fakeStart = testClock().now();
    rig.sleep(2s);
    // At least the two seconds: the worker's own short sleeps (an alarm
    // pulse) add to them.
    EXPECT_GE(testClock().now() - fakeStart, 2s);

    unsigned slices = 0;
    auto const deadline = testClock().now() + 2100ms;
    while (testClock().now() < deadline) {
        rig.sleep(20ms);
        ++slices;
    }
    // 2100 ms in steps of 20 ms are 105 slices at most. Sleeps made on the worker advance the same
    // clock and save slices; the lower bound leaves room for about 100 ms of them.
    EXPECT_LE(slices, 105u);
    EXPECT_GE(slices, 100u);
    // Covers both parts, more than 4 s of fake time.
    EXPECT_LT(std::chrono::steady_clock::now() - realStart, 1s);
}

TEST_F(UnitRigTest, MeasurementHooksAndSlotsRunOnTheWorkerNeverOnTheEnginesThread)
{
    std::atomic<unsigned> onWorker{0};
    std::atomic<unsigned> elsewhere{0};
    // Added before start(), so the first measurements count too. The driver's callback only posts
    // to the worker, which then runs the hooks.
    rig.addMeasurementHook([&] { ++(rig.onWorker() ? onWorker : elsewhere); });
    ASSERT_TRUE(rig.start());
    rig.sleep(100ms);
    EXPECT_GE(onWorker.load(), 4u);
    EXPECT_EQ(elsewhere.load(), 0u);
    EXPECT_EQ(rig.workerFailures(), std::vector<std::string>{});
}

} // namespace
} // namespace businesslogic::vtx::test

// The old generation's limit check between the amplifiers' delivering
// threads and its owner: the listeners it installs end with it or with its
// replacement, values arrive while rounds run and while it goes.

#include "unit/limits/old/LimitsCheckerOld.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kit/LogLines.h"
#include "kit/ManualTime.h"
#include "kit/OldCheckUnit.h"
#include "unit/hw/AmpsOld.h"
#include "unit/hw/old/AmpOld.h"
#include "unit/limits/old/LimitsOld.h"

namespace businesslogic::vtx::test {
namespace {

using namespace std::chrono_literals;
using amp::Currents;
using tarvel::vop::vtx::enums::AmpType;
using tarvel::vop::vtx::enums::StateRfOperate;

// The whole debug line for a TRANS2 drain current of 1300 mA from the main amplifier; counting it
// shows how many listeners took the value.
constexpr char kDrainLine[] = "src/unit/limits/old/LimitsCheckerOld:NextCurrDrain amp0.0\"mainAmpCDE\" TRANS2 1300mA";

/// A CDE unit with a main amplifier at 0.0 and a preamplifier at 0.1, its
/// ACB module, RF on and a LimitsOld that a test may destroy.
class OldLimitCheckLife : public ::testing::Test
{
protected:
    // Both amplifiers must exist before Init, which installs listeners only on those it finds. The
    // clock then moves 1 ms past the window that follows RF on, so tests start outside it.
    OldLimitCheckLife()
    {
        unit.SetFuncLogbookOut([](tarvel::vop::vtx::structs::LogbookEntry const&) {});
        main = hwOld.GetAmps().CreateAmp({0, 0}, AmpType::mainAmpCDE);
        pre = hwOld.GetAmps().CreateAmp({0, 1}, AmpType::preAmpCDE);
        limitsOld->Init(business);
        unit.RfOperateState(StateRfOperate::on);
        time.advance(LimitsCheckerOld::window + 1ms);
    }

    ManualTime time;
    OldCheckUnit parts;
    TestUnit& unit = parts.unit;
    TestBusiness& business = parts.business;
    HwOld& hwOld = parts.hwOld;
    std::optional<LimitsOld>& limitsOld = parts.limitsOld;
    // Not owned: both amplifiers belong to hwOld, and so they stay usable after a test has
    // destroyed limitsOld.
    AmpOld* main = nullptr;
    AmpOld* pre = nullptr;
};

TEST_F(OldLimitCheckLife, OnceLimitsOldIsGoneAValueReachesNoListener)
{
    LogLines logs;
    main->SlotCurrDrain(Currents::TRANS2, 1300);
    // Shows that the listener was in place, without which the silence after the reset would prove
    // nothing.
    ASSERT_EQ(logs.count(kDrainLine), 1u) << logs.output();

    limitsOld.reset();
    main->SlotCurrDrain(Currents::TRANS2, 1300);
    main->SlotCurrGate(Currents::TRANS2, -1.0);
    main->SlotMainTemp({40.0, 40.0, 40.0, 40.0, false});
    main->SlotTrans({});
    std::size_t intake = 0;
    for (auto const& text : logs.texts("debug")) {
        intake += text.starts_with("src/unit/limits/old/LimitsCheckerOld:Next") ? 1 : 0;
    }
    // The one line comes from before the reset; the four deliveries after it added none.
    EXPECT_EQ(intake, 1u) << logs.output();

    // A preamplifier temperature without a listener is kept for the next
    // one: it is kept only when the checker's listener is gone.
    pre->SlotPreTemp({55.0});
    std::vector<double> received;
    // Installing a listener hands over the kept value at once, so 55.0 arrives without another
    // delivery.
    pre->FuncTempPre([&received](hw::BusModule const&, IAmpOld::PreAmpTemperature const& value) {
        received.push_back(value.tempPre);
    });
    EXPECT_EQ(received, std::vector<double>{55.0});
}

TEST_F(OldLimitCheckLife, ASecondInitReplacesTheListenersOfTheFirstChecker)
{
    pre->SlotPreTemp({50.0});
    limitsOld->Init(business);
    LogLines logs;

    main->SlotCurrDrain(Currents::TRANS2, 1300);
    // Had the first checker's listener stayed beside the new one, the line would be there twice.
    EXPECT_EQ(logs.count(kDrainLine), 1u) << "one listener, the new checker's";
    EXPECT_TRUE(limitsOld->MeasuredTemps().empty()) << "the new checker starts without values";
    pre->SlotPreTemp({51.0});
    EXPECT_EQ(limitsOld->MeasuredTemps().at({0, 1}).at(amp::Temperatures::TEMP_PRE), 51.0);
}

// Init is what picks up amplifiers: the late one's values go nowhere until Init runs again, and
// then all three are counted.
TEST_F(OldLimitCheckLife, AmplifiersCreatedAfterInitAreNotSupervised)
{
    LogLines logs;
    AmpOld* late = hwOld.GetAmps().CreateAmp({1, 0}, AmpType::mainAmpCDE);
    late->SlotMainTemp({90.0, 40.0, 40.0, 40.0, false});
    EXPECT_TRUE(limitsOld->MeasuredTemps().empty());
    EXPECT_EQ(logs.count("LimitsCheckerOld 2 amps"), 0u);

    limitsOld->Init(business);
    EXPECT_EQ(logs.count("LimitsCheckerOld 3 amps"), 1u) << logs.output();
    late->SlotMainTemp({90.0, 40.0, 40.0, 40.0, false});
    EXPECT_EQ(limitsOld->MeasuredTemps().size(), 1u);
}

// Four parties share the checker: one delivers values, one runs the rounds, one reports RF and
// interlock changes, and the test's own thread reads temperatures. The feeder sets fed last, which
// ends the other three loops.
TEST_F(OldLimitCheckLife, SlotCallsOnOneThreadDuringRoundsAndReadsOnOthers)
{
    std::atomic<bool> fed{false};
    std::atomic<unsigned> roundsRun{0};
    // Every 50 values the feeder waits for a new round, so that the rounds
    // really run between the deliveries.
    auto const awaitRound = [&roundsRun](unsigned after) {
        // The count at the time of the call is passed by value, so the loop ends only when a
        // further round has finished.
        while (roundsRun <= after) {
            std::this_thread::yield();
        }
    };
    std::thread feeder([&] {
        for (int i = 0; i < 1000; ++i) {
            if (i % 50 == 0) {
                awaitRound(roundsRun);
            }
            auto const channel = static_cast<Currents>(i % 11);
            // Cycles through 1000 to 2800 mA in steps of 300, over channels 0 to 10, so rounds
            // meet low and high values.
            main->SlotCurrDrain(channel, 1000 + (i % 7) * 300);
            if (AmpHelper::IsPower(channel)) {
                main->SlotCurrGate(channel, (i % 5 == 0) ? -6.0 : 0.0);
            }
            main->SlotMainTemp({40.0 + i % 50, 40.0, 40.0, 40.0, false});
            IAmpOld::MainAmpTransistors transistors;
            transistors.drvs[1].temperature = 70.0 + i % 20;
            main->SlotTrans(transistors);
            pre->SlotPreTemp({50.0 + i % 40});
        }
        fed = true;
    });
    std::thread rounds([&] {
        // Must keep running until the feeder is done: a feeder waiting in awaitRound would
        // otherwise never get its new round.
        while (!fed) {
            time.advance(20ms);
            limitsOld->checkMeasuredValues();
            ++roundsRun;
        }
    });
    // An RF on every 20 rounds: most rounds lie beyond the window.
    std::thread notifications([&] {
        unsigned last = 0;
        while (!fed) {
            if (roundsRun < last + 20) {
                std::this_thread::yield();
                continue;
            }
            last = roundsRun;
            limitsOld->ChangedToRfOn();
            limitsOld->SetInterlockOpen();
            limitsOld->ResetInterlock();
        }
    });
    // As the fans read them on their timer.
    do {
        limitsOld->MeasuredTemps();
    } while (!fed);
    feeder.join();
    rounds.join();
    notifications.join();

    // The feeder waits at i = 0, 50, ..., 950, which is 20 times, each time for at least one new
    // round.
    EXPECT_GE(roundsRun, 20u);
    auto const temperatures = limitsOld->MeasuredTemps();
    // The last delivery, i = 999, must have survived: 40 + 49, 70 + 19 and 50 + 39 all give 89.
    // The driver at index 1 is read back as DRV2.
    EXPECT_EQ(temperatures.at({0, 0}).at(amp::Temperatures::BL0), 40.0 + 999 % 50);
    EXPECT_EQ(temperatures.at({0, 0}).at(amp::Temperatures::DRV2), 70.0 + 999 % 20);
    EXPECT_EQ(temperatures.at({0, 1}).at(amp::Temperatures::TEMP_PRE), 50.0 + 999 % 40);
}

// The amplifier outlives the checker here, so the feeder may go on calling its slots; only the
// listeners have to be gone.
TEST_F(OldLimitCheckLife, LimitsOldGoesWhileAThreadDeliversValues)
{
    std::atomic<unsigned> delivered{0};
    std::atomic<bool> stop{false};
    std::thread feeder([&] {
        for (int i = 0; !stop; ++i) {
            main->SlotCurrDrain(Currents::TRANS0, 1000 + i % 100);
            main->SlotMainTemp({40.0, 40.0, 40.0, 40.0 + i % 10, false});
            ++delivered;
        }
    });
    // Waits until the feeder is demonstrably delivering, so that the reset falls among running
    // slot calls.
    while (delivered < 200) {
        std::this_thread::yield();
    }
    limitsOld.reset();
    unsigned const atDestruction = delivered;
    // Another 200 deliveries after the reset give a leftover listener the chance to be called.
    while (delivered < atDestruction + 200) {
        std::this_thread::yield();
    }
    stop = true;
    // Joined before the fixture goes, because the feeder still uses the amplifier and this
    // function's local variables.
    feeder.join();
    SUCCEED() << "no listener call reached the destroyed checker (a sanitizer build shows it)";
}

} // namespace
} // namespace businesslogic::vtx::test

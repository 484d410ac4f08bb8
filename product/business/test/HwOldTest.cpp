// The old-generation hardware container and the gate-potentiometer tasks
// over its main amplifiers.

#include "unit/hw/HwOld.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "helper/LgbIfInterlock.h"
#include "kit/AmpOldRecorder.h"
#include "kit/LogLines.h"
#include "kit/TestUnit.h"
#include "unit/hw/AmpsOld.h"
#include "unit/hw/AmpsOperations.h"
#include "unit/hw/old/AmpOld.h"

namespace businesslogic::vtx::test {
namespace {

using tarvel::vop::vtx::enums::AmpType;
using tarvel::vop::vtx::structs::RfOnMainAmpsAmpConfig;

/// Adds `what` to `order` when the last holder of the result goes.
std::shared_ptr<void> recordOnDestruction(std::vector<std::string>& order, std::string what)
{
    // A shared_ptr runs its deleter even when it holds a null pointer. Copies of a callback that
    // captured the mark share one count, so the record is made once, when the last copy goes. The
    // list is captured by reference and must outlive them all.
    return std::shared_ptr<void>(nullptr, [&order, what](void*) { order.push_back(what); });
}

// Each mark lives inside a callback stored in a PAB or an amplifier, so the order in which the
// marks are recorded is the order in which their holders are destroyed.
TEST(HwOld, DestroysThePabsBeforeTheAmplifiers)
{
    std::vector<std::string> order;
    {
        HwOld hw;
        EXPECT_EQ(&hw.GetIAmps(), static_cast<IAmpsOld*>(&hw.GetAmps()));
        // The init-capture moves the mark into the callback, which leaves no holder outside the
        // PAB.
        hw.pabs_.createPab({0, 0})->SetFuncRelayOn([mark = recordOnDestruction(order, "pab")](bool) { return true; });
        hw.GetAmps()
            .CreateAmp({0, 0}, AmpType::mainAmpCDE)
            ->AddFuncRfAttFor0dBGain([mark = recordOnDestruction(order, "amp")](unsigned) {});
    }
    EXPECT_EQ(order, (std::vector<std::string>{"pab", "amp"}));
}

// Only the second of the seven values is the one under test; the others are distinct fillers, so a
// task that took the wrong field would show up in the recorded call.
RfOnMainAmpsAmpConfig config(unsigned bus, unsigned module, unsigned long long potiCurrGate)
{
    RfOnMainAmpsAmpConfig c;
    c.bus = bus;
    c.module = module;
    c.values = {11, potiCurrGate, 33, 44, 55, 66, 77};
    return c;
}

/// A unit whose old generation holds main amplifiers at 0.0 and 1.0, the
/// preamplifier at 0.1 and another unit's main amplifier at 2.0.
class GetFuncsPotiGate : public ::testing::Test
{
protected:
    // The container is handed to the unit before it is filled; the operations later find the
    // amplifiers through the unit. CreateAmpReq makes only a representative of the amplifier at
    // 2.0, for which no task may be built.
    GetFuncsPotiGate()
    {
        unit.setHwOld(hw);
        AmpsOld& amps = hw.GetAmps();
        main0 = std::make_unique<AmpOldRecorder>(*amps.CreateAmp({0, 0}, AmpType::mainAmpCDE));
        main1 = std::make_unique<AmpOldRecorder>(*amps.CreateAmp({1, 0}, AmpType::mainAmpCDE));
        pre = std::make_unique<AmpOldRecorder>(*amps.CreateAmp({0, 1}, AmpType::preAmpCDE));
        amps.CreateAmpReq({1, 2, 0}, AmpType::mainAmpAB);
    }

    /// Every configuration kind: two mains, the preamplifier, an empty
    /// address and another unit's amplifier.
    std::vector<RfOnMainAmpsAmpConfig> const configs = {config(1, 0, 300), config(0, 1, 500), config(3, 3, 600),
                                                       config(2, 0, 700), config(0, 0, 400)};

    // Declared first and so destroyed last: the unit and the recorders below refer to this
    // container or its amplifiers.
    HwOld hw;
    TestUnit unit;
    std::unique_ptr<AmpOldRecorder> main0;
    std::unique_ptr<AmpOldRecorder> main1;
    std::unique_ptr<AmpOldRecorder> pre;
};

// Whether the maximum or the configured value applies is settled when the list is built, not when
// a task runs. The tasks keep the order of the configurations: 1.0 is listed first, 0.0 last.
TEST_F(GetFuncsPotiGate, WhileMuteReadyEveryTaskWritesTheMaximumToAMainAmplifierOfTheList)
{
    LogLines logs;
    unit.ActivateMuteReady(true);
    auto const tasks = AmpsOperations(unit).GetFuncsPotiGate(configs);
    ASSERT_EQ(tasks.size(), 2u) << "no task for the preamplifier, the empty address, the representative";
    EXPECT_EQ(tasks[0].second, helper::ToParam(hw::BusModule{1, 0}));
    EXPECT_EQ(tasks[1].second, helper::ToParam(hw::BusModule{0, 0}));
    // The empty address and the representative fail at different lookups, hence two different
    // lines; the preamplifier is skipped without an error.
    EXPECT_EQ(logs.texts("error"), (std::vector<std::string>{"GetAmpBase no base amp3.3", "GetAmp no amp2.0"}));
    EXPECT_EQ(main0->calls(), std::vector<std::string>{}) << "nothing written while the list is built";

    // Amplifier and value were fixed with the list.
    unit.ActivateMuteReady(false);
    // Mute ready is off by now, yet 1023 is still written, not the configured 300 and 400.
    for (auto const& [task, text] : tasks) {
        EXPECT_TRUE(task());
    }
    EXPECT_EQ(main1->calls(), std::vector<std::string>{"PotiCurrGate(1023)"});
    EXPECT_EQ(main0->calls(), std::vector<std::string>{"PotiCurrGate(1023)"});
    EXPECT_EQ(pre->calls(), std::vector<std::string>{});
}

TEST_F(GetFuncsPotiGate, OtherwiseTheConfiguredValueIsWrittenAndATaskAnswersTheCommandsResult)
{
    auto const tasks = AmpsOperations(unit).GetFuncsPotiGate(configs);
    ASSERT_EQ(tasks.size(), 2u);
    // Set after the list was built: the command is sent, and its result fetched, only when the
    // task is called. Task 0 belongs to main1 and still succeeds.
    main0->answer("PotiCurrGate", false);
    EXPECT_TRUE(tasks[0].first());
    EXPECT_FALSE(tasks[1].first());
    EXPECT_EQ(main1->calls(), std::vector<std::string>{"PotiCurrGate(300)"});
    EXPECT_EQ(main0->calls(), std::vector<std::string>{"PotiCurrGate(400)"});
}

} // namespace
} // namespace businesslogic::vtx::test

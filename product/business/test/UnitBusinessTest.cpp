// The unit under the business object of the product, started in the
// business process's order over the simulated unit: the started state, the
// fans manager on the business object's timer, and destruction while the
// simulator streams and the limit checks run.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Business.h"
#include "ISystemUnitSettings.h"
#include "StatesSignals.h"
#include "rig/BusinessRig.h"
#include "unit/hw/AcbOut.h"
#include "unit/hw/UnitHw.h"
#include "unit/Unit.h"
#include "unit/UnitSignals.h"

namespace businesslogic::vtx::test {
namespace {

using namespace std::chrono_literals;
using tarvel::vop::common::Tristate;
using tarvel::vop::vtx::enums::LocalRemote;
using tarvel::vop::vtx::enums::TypeUnit;

/// Real time: the business object's timer runs on it.
template <typename Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds timeout)
{
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

TEST(UnitUnderBusiness, StartsUpInTheProcesssOrder)
{
    for (auto const& [scenario, type] :
         {std::pair{"unit-fg", TypeUnit::VTA930FG50}, std::pair{"unit-cde", TypeUnit::VTA930CDE200}}) {
        SCOPED_TRACE(scenario);
        BusinessRig rig(businessRigOptions(scenario));
        ASSERT_TRUE(rig.startUp(type));
        Unit& unit = rig.unit();
        EXPECT_EQ(unit.GetType(), type);
        EXPECT_EQ(unit.GetLocal(), LocalRemote::remote);
        EXPECT_EQ(unit.States().hwConfigValid.value(), std::optional<bool>(true));
        EXPECT_EQ(unit.GetState(), Tristate::okay);
        EXPECT_TRUE(rig.business().GetDeviceMaster().has_value());
        EXPECT_TRUE(rig.business().GetSystemMaster().has_value());
        EXPECT_TRUE(rig.workerFailures().empty());
    }
}

TEST(UnitUnderBusiness, TheFansManagerCommandsTheFansOnTheTimer)
{
    BusinessRig rig(businessRigOptions("unit-fg"));
    rig.business().GetSystemUnitSettings().FanCtrlAndChkActive(true);
    ASSERT_TRUE(rig.startUp(TypeUnit::VTA930FG50));
    AcbOut& acbOut = rig.unitHw().acbOut();
    acbOut.SetPotiFanAndFanOnOff(300);
    rig.settle();
    rig.trace().clear();
    // While the interlock inputs have not reported, the FG unit's fans
    // manager stops the fans (the potentiometer's stop value, the fans
    // switched off): within two periods of the timer (real time, with a
    // generous margin for a loaded machine). The simulator answers the
    // commands as its clock moves.
    auto stopped = [&] {
        for (auto const& call : rig.trace().calls("FanOnOff")) {
            if (call.argument == "false") {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(waitUntil(
        [&] {
            rig.sleep(20ms);
            return stopped();
        },
        20000ms));
    EXPECT_EQ(acbOut.PotiFan(), 1023u);
}

TEST(UnitUnderBusiness, DestroyedWhileTheSimulatorStreamsAndTheChecksRun)
{
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        BusinessRig rig(businessRigOptions(round % 2 == 0 ? "unit-cde" : "unit-fg"));
        ASSERT_TRUE(rig.startUp(round % 2 == 0 ? TypeUnit::VTA930CDE200 : TypeUnit::VTA930FG50));
        // Measurement cycles: the business object's checks run on them.
        rig.sleep(200ms);
        rig.shutDownWhileStreaming();
    }
}

} // namespace
} // namespace businesslogic::vtx::test

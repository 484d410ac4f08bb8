// The calibration factory's old-generation object over a test unit: named
// for the unit's index, its emitted states set as the unit's RF-operate
// state for as long as the object lives.

#include "unit/UnitBiasCurrentCalFactory.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/LogLines.h"
#include "kit/TestUnit.h"
#include "unit/IUnitBiasCurrentCal.h"

namespace businesslogic::vtx::test {
namespace {

using tarvel::vop::vtx::enums::StateRfOperate;

TEST(UnitBiasCurrentCalFactory, TheOldObjectIsNamedForItsUnitAndSetsTheUnitsStateWhileItLives)
{
    LogLines logs;
    TestUnit unit(2);
    UnitBiasCurrCalCallbacks const callbacks;
    auto calibration = UnitBiasCurrentCalFactory().createOld(unit, callbacks);
    EXPECT_EQ(calibration->name(), "unitBiasCurrCal unit.2");

    // The unit hands out no hardware: the step library's lists throw after
    // the state was emitted, and the phase answers false.
    EXPECT_FALSE(calibration->preparePowerSupplies({{0, 895}}));
    EXPECT_EQ(unit.RfOperateState(), StateRfOperate::biasCurrCal);
    EXPECT_EQ(unit.calls(), (std::vector<std::string>{"RfOperateState(biasCurrCal)", "ResetError()"}));
    ASSERT_EQ(logs.texts("error").size(), 1u) << logs.output();
    EXPECT_EQ(logs.texts("error")[0].rfind("preparePowerSupplies unitBiasCurrCal unit.2 exception: ", 0), 0u);

    // A replaced object takes its connection with it: the unit follows only
    // the new one.
    calibration = UnitBiasCurrentCalFactory().createOld(unit, callbacks);
    unit.clearCalls();
    EXPECT_FALSE(calibration->preparePowerSupplies({}));
    EXPECT_EQ(unit.calls(), (std::vector<std::string>{"RfOperateState(biasCurrCal)", "ResetError()"}));
}

} // namespace
} // namespace businesslogic::vtx::test

// The power-supply and power-detector modules over the driver's boards on
// the in-process simulator: the PAB model's outputs and the command log
// after a step, a refusal of the board's hardware access, and the
// detector models' potentiometers after step 2.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "businesslogic/vtx/hw/IHardware.h"
#include "businesslogic/vtx/hw/pab/IPabs.h"
#include "businesslogic/vtx/hw/pd/IPds.h"
#include "kit/LogLines.h"
#include "kit/TestUnit.h"
#include "kxmbsim/Engine.h"
#include "kxmbsim/Faults.h"
#include "kxmbsim/models/PabModel.h"
#include "kxmbsim/models/PdModels.h"
#include "lgb/code/Codes.h"
#include "rig/UnitRig.h"
#include "unit/hw/PabSpi.h"
#include "unit/hw/Pabs.h"
#include "unit/hw/pds/PdCde.h"
#include "unit/hw/pds/PdFg.h"

namespace businesslogic::vtx::test {
namespace {

using namespace std::chrono_literals;
using kxmbsim::BoardSlot;
using kxmbsim::models::PabModel;
using kxmbsim::models::PdCdeModel;
using kxmbsim::models::PdFgModel;
using tarvel::vop::vtx::enums::OutputMode;

/// The hardware-access commands (data type 4) the engine served for boards
/// of class `major`.
std::size_t accessesTo(kxmbsim::Engine& engine, unsigned major)
{
    constexpr unsigned hwAccess = 4;
    auto const log = engine.commandLog();
    return static_cast<std::size_t>(std::count_if(log.begin(), log.end(), [major](kxmbsim::LoggedCommand const& c) {
        return c.dataType == hwAccess && c.header && c.header->hwMajor == major;
    }));
}

/// A refusal of every hardware access of the board at `slot`.
void refuseAccess(UnitRig& rig, BoardSlot const& slot)
{
    kxmbsim::Fault refusal;
    refusal.kind = kxmbsim::FaultKind::ResultBitZero;
    refusal.board = kxmbsim::BoardMatch::of(slot);
    refusal.persistent = true;
    rig.engine().addFault(refusal);
}

std::size_t entriesOf(UnitRig const& rig, lgb::code::Code const& code)
{
    auto const entries = rig.logbook();
    return static_cast<std::size_t>(
        std::count_if(entries.begin(), entries.end(), [&code](auto const& entry) { return code.isEntry(entry); }));
}

TEST(PabPdRigTest, ThePabModulesStepsSwitchThePabModelAndARefusalAnswersFalseWithE82)
{
    UnitRig rig(rigOptions("unit-cde"));
    ASSERT_TRUE(rig.start());
    // The unit hardware's module of the board.
    auto* const module = dynamic_cast<PabSpi*>(rig.pabs().get(hw::BusModule{0, 0}));
    ASSERT_NE(module, nullptr);
    PabSpi& pab = *module;
    EXPECT_EQ(pab.idStr(), "pab_lambda.0.0");

    // The board switched both off when it was built; the module's init (in
    // the unit hardware's) did so again.
    EXPECT_EQ(accessesTo(rig.engine(), kxmbsim::kMajorPab), 4u);

    bool relay = true;
    bool drainSwitch = true;
    auto const readOutputs = [&] {
        rig.engine().withModel<PabModel>(BoardSlot::pab(0), [&](PabModel& model) {
            relay = model.gpioOutputs[PabModel::kRelay];
            drainSwitch = model.gpioOutputs[PabModel::kDrainSwitch];
        });
    };
    readOutputs();
    EXPECT_FALSE(relay);
    EXPECT_FALSE(drainSwitch);

    EXPECT_TRUE(pab.onStep1SetRelayOn());
    readOutputs();
    EXPECT_TRUE(relay);
    EXPECT_FALSE(drainSwitch);
    EXPECT_EQ(accessesTo(rig.engine(), kxmbsim::kMajorPab), 5u) << "one command for the switching";
    EXPECT_EQ(entriesOf(rig, lgb::code::E82()), 0u);

    // The answer's result bit refuses it (the model has carried it out all
    // the same); the driver's own repetitions answer false in the end.
    refuseAccess(rig, BoardSlot::pab(0));
    LogLines logs;
    EXPECT_FALSE(pab.onStep2SetDrainSwOn());
    EXPECT_EQ(logs.count("drainSwOn pab_lambda.0.0 true failed"), 1u);
    EXPECT_EQ(entriesOf(rig, lgb::code::E82()), 1u);
}

TEST(PabPdRigTest, StepTwoSetsTheCdeDetectorModelsPotisAndARefusalIsAnErrorThenAWarning)
{
    UnitRig rig(rigOptions("unit-cde"));
    ASSERT_TRUE(rig.start());
    auto* const board = std::get<hw::IPdCde*>(rig.hardware().pds().get(hw::BusModule{0, 0}));
    ASSERT_NE(board, nullptr);
    PdCallbacks const callbacks{rig.unit().lgbIfInterlockFunctions()};
    PdCde pd(*board, callbacks);
    EXPECT_EQ(pd.idStr(), "pd_cdeCombiner.0.0");

    EXPECT_TRUE(pd.onStep2(OutputMode::Power, {10, 20, 30, 40, 50, 60}));
    std::array<std::uint32_t, PdCdeModel::kPotis> potis{};
    rig.engine().withModel<PdCdeModel>(BoardSlot::pd(0, 0), [&](PdCdeModel& model) { potis = model.potis; });
    EXPECT_EQ(potis[1], 20u) << "fwdOffset";
    EXPECT_EQ(potis[0], 40u) << "rflOffset";

    // Process values reach the module through the driver.
    rig.sleep(100ms);
    EXPECT_TRUE(pd.probes().value().has_value());
    EXPECT_TRUE(pd.checkVoltages());

    refuseAccess(rig, BoardSlot::pd(0, 0));
    EXPECT_FALSE(pd.onStep2(OutputMode::Power, {10, 20, 30, 40, 50, 60}));
    EXPECT_FALSE(pd.changeOutputMode(OutputMode::Power, {10, 20, 30, 40, 50, 60}));
    EXPECT_EQ(entriesOf(rig, lgb::code::ErrCode(228)), 1u);
    EXPECT_EQ(entriesOf(rig, lgb::code::WarnCode(228)), 1u);
}

TEST(PabPdRigTest, StepTwoSetsTheFgDetectorModelsPotis)
{
    UnitRig rig(rigOptions("unit-fg"));
    ASSERT_TRUE(rig.start());
    auto* const board = std::get<hw::IPdFg*>(rig.hardware().pds().get(hw::BusModule{1, 0}));
    ASSERT_NE(board, nullptr);
    PdCallbacks const callbacks{rig.unit().lgbIfInterlockFunctions()};
    PdFg pd(*board, callbacks);
    EXPECT_EQ(pd.idStr(), "pd_fg.1.0");

    EXPECT_TRUE(pd.onStep2(OutputMode::VSWR, {10, 20, 30, 40, 0, 0}));
    std::array<std::uint32_t, PdFgModel::kPotis> potis{};
    rig.engine().withModel<PdFgModel>(BoardSlot::pd(1, 0), [&](PdFgModel& model) { potis = model.potis; });
    EXPECT_EQ(potis[0], 10u) << "vlPwrC";
    EXPECT_EQ(potis[1], 30u) << "reflPwrC";
}

} // namespace
} // namespace businesslogic::vtx::test

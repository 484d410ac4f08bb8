// The old generation's periodic limit check on the unit rig with the CDE
// unit: the rig runs a check request after every measurement cycle, the
// limits come from the ACB's stored block 0, and a transistor's drain
// current held above its maximum by the plant after RF on ends in E83.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "RfOldRigFixture.h"
#include "businesslogic/vtx/hw/IHardware.h"
#include "businesslogic/vtx/hw/acb/IAcb.h"
#include "kit/AcbRecorders.h"
#include "kit/TestBusiness.h"
#include "kit/TestUnit.h"
#include "unit/limits/Limits.h"
#include "unit/limits/old/LimitsOld.h"
#include "unit/limits/old/TemporaryLimitsAdapter.h"

namespace businesslogic::vtx::test {
namespace {

using namespace std::chrono_literals;
using tarvel::vop::vtx::enums::StateRfOperate;
using tarvel::vop::vtx::enums::TypeUnit;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

/// The CDE unit with its limits read from the ACB's EEPROM and followed by
/// LimitsOld, whose check the business object has initialised.
class OldLimitCheckOnTheRig : public RfOldOnTheRig, public ::testing::WithParamInterface<bool>
{
public:
    void SetUp() override
    {
        RfOldOnTheRig::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        limits.emplace(rig.hardware().acb().tp());
        limits->init(TypeUnit::VTA930CDE200);
        adapter.emplace(*limits, rig.limitsOld());
        // The stored block gives the drivers 1200 mA at most, below the
        // 1600 mA they draw on the plant in operation: raised as a service
        // technician would, the transistors keep the stored limits.
        ASSERT_EQ(limits->currSet({2200, tarvel::vop::vtx::enums::limits::Currents::cdeMainDrvMax}), "");
        rig.limitsOld().Init(rig.business());
    }

    /// The unit's part of RF on: the interlock marked closed, the steps,
    /// the mute released at their end, the state on and the check told.
    void rfOn()
    {
        rig.unit().RfOperateState(StateRfOperate::onInProgress);
        rig.limitsOld().ResetInterlock();
        for (auto const& step : on()) {
            ASSERT_TRUE(step.result) << step.name;
        }
        rig.unit().ActivateMuteReady(false);
        rig.unit().RfOperateState(StateRfOperate::on);
        rig.limitsOld().ChangedToRfOn();
    }

    /// The rig's sleep one measurement cycle at a time, so that every
    /// cycle's check runs before the clock moves on (a longer sleep lets
    /// the worker lag behind the clock).
    void cycles(std::chrono::milliseconds duration)
    {
        for (auto left = duration; left > 0ms; left -= 20ms) {
            rig.sleep(20ms);
        }
    }

    std::optional<Limits> limits;
    std::optional<TemporaryLimitsAdapter> adapter;
};

TEST_P(OldLimitCheckOnTheRig, ATransistorHeldAboveItsMaximumAfterRfOnEndsInE83)
{
    bool const checkActive = GetParam();
    rig.business().settings().tempAndCurrentChkActive = checkActive;
    ASSERT_EQ(rig.limitsOld().GetCurrent(LimitCurrents::TransMaxMainAmpCDE), 1200u) << "the stored block 0";
    rfOn();
    cycles(200ms);
    ASSERT_THAT(entries(), IsEmpty()) << "every value in range after RF on";
    clearUnitCalls();

    std::size_t const mark = logbookMark();
    stuck("amp 0.0", "adc", "I_T3_1_AD", 1.25);
    cycles(600ms);

    std::string const text = R"(amp0.0\"mainAmpCDE\" TRANS2 1250mA)";
    std::string const service = R"(E unit=0 "amp0.0"mainAmpCDE" TRANS2 1250mA too high, out of range(1200mA..1200mA) counter=)";
    EXPECT_THAT(entries(mark),
                ElementsAre(service + "1\"", service + "2\"",
                            R"(E83 unit=0 {"bus":0,"module":0,"service":")" + text + R"x( > max(1200mA)"})x"));
    EXPECT_EQ(unitError(), checkActive);
    EXPECT_THAT(rig.workerFailures(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(CheckActiveOrNot, OldLimitCheckOnTheRig, ::testing::Bool(),
                         [](auto const& info) { return info.param ? "CheckActive" : "CheckInactive"; });

} // namespace
} // namespace businesslogic::vtx::test

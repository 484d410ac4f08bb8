// The unit layer's step and calibration interfaces as far as they are
// shared (names, operate state) and the kit that the device tests build on:
// the shared call log with its scripts, the recorders, the representatives
// and the test device.

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "businesslogic/vtx/StringUtils.h"
#include "device/paths/IRfPathBaseCollection.h"
#include "kit/TestDevice.h"
#include "kit/UnitCallLog.h"
#include "kit/UnitRecorders.h"
#include "kx/testing/Wait.h"

namespace businesslogic::vtx::test {
namespace {

using tarvel::vop::vtx::enums::OperatingClass;
using tarvel::vop::vtx::enums::OutputMode;
using tarvel::vop::vtx::enums::StateRfOperate;
using tarvel::vop::vtx::enums::TypeUnit;

TEST(UnitStepInterfaces, NamesCarryTheDottedUnitIndex)
{
    UnitCallLog log;
    EXPECT_EQ(RecordingRfOperateOld(log, 0).Name(), "unitRfOperate.0");
    EXPECT_EQ(RecordingRfOperateOld(log, 2).Name(), "unitRfOperate.2");
    EXPECT_EQ(RecordingBiasCurrCal(log, 1).name(), "unitBiasCurrCal unit.1");
}

TEST(UnitStepInterfaces, TheCalibrationsOperateStateSignalsEveryAssignment)
{
    // Inherits the constructors and makes operateStateToSet public, so that the test can assign
    // the state as a calibration step would from inside.
    struct Calibration : RecordingBiasCurrCal
    {
        using RecordingBiasCurrCal::RecordingBiasCurrCal;
        using RecordingBiasCurrCal::operateStateToSet;
    };
    UnitCallLog log;
    Calibration calibration(log, 0);
    std::vector<StateRfOperate> seen;
    calibration.operateState().connect([&seen](StateRfOperate const& state) { seen.push_back(state); });
    calibration.operateStateToSet() = StateRfOperate::biasCurrCal;
    // The same value a second time: this signal does not compare with the old value, so observers
    // see two entries and must cope with repeats.
    calibration.operateStateToSet() = StateRfOperate::biasCurrCal;
    EXPECT_EQ(seen, (std::vector<StateRfOperate>{StateRfOperate::biasCurrCal, StateRfOperate::biasCurrCal}));
    EXPECT_EQ(calibration.operateState().value(), StateRfOperate::biasCurrCal);
}

TEST(UnitCallLog, RecordsCallsWithTheirArgumentsAndAnswersByScript)
{
    UnitCallLog log;
    RecordingRfOperate rfOperate(log, 0);
    RecordingRfOperateOld rfOperateOld(log, 1);
    // Scripts are keyed by unit index and operation name. Both of these are for unit 1, so the
    // recorder of unit 0 keeps answering true, as calls without a script do.
    log.answer(1, "RfOffMainAmps", false);
    log.fail(1, "RfOffPreAmps", "boom");

    EXPECT_TRUE(rfOperate.onStep1({{0, 895}, {1, 437}}));
    EXPECT_TRUE(rfOperate.onStep2(OperatingClass::AB, OutputMode::Power, {{{0, 1}, {1, 2, 3, 4, 5, 6, 7}}},
                                  {{{0, 0}, {0, 0, 1023, 1023, 0, 0}}}));
    // The log prints floating-point arguments with two decimals, so 3.456 is expected as 3.46 and
    // -20.0 as -20.00.
    EXPECT_TRUE(rfOperate.onStep3({true, {0, 1}, -20.0, 3.456}));
    EXPECT_FALSE(rfOperateOld.RfOffMainAmps());
    // The scripted failure is thrown after the call has been recorded, which is why the call still
    // has its line in the log below.
    EXPECT_THROW(rfOperateOld.RfOffPreAmps(), std::runtime_error);
    EXPECT_TRUE(rfOperateOld.RfOnMainAmps(OperatingClass::A, OutputMode::VSWR, {{1, 0, {1, 2, 3, 4, 5, 6, 7}}}, {}));

    // Both units write to one log in the order of the calls, with the unit index in front. An
    // empty detector list is printed as "pds{}".
    EXPECT_EQ(log.texts(), (std::vector<std::string>{
                               "0 onStep1(0:895 1:437)",
                               "0 onStep2(AB, Power, amps{0.1=1 2 3 4 5 6 7}, pds{0.0=0 0 1023 1023 0 0})",
                               "0 onStep3(true, 0.1, -20.00, 3.46)",
                               "1 RfOffMainAmps()",
                               "1 RfOffPreAmps()",
                               "1 RfOnMainAmps(A, VSWR, amps{1.0=1 2 3 4 5 6 7}, pds{})",
                           }));
    // The filter keeps the calls of one unit and drops the arguments, which is enough where just
    // the order of steps matters.
    EXPECT_EQ(log.operations(1), (std::vector<std::string>{"RfOffMainAmps", "RfOffPreAmps", "RfOnMainAmps"}));
}

TEST(UnitCallLog, ALatchHoldsTheCallUntilReleasedWhileOtherCallsGoOn)
{
    UnitCallLog log;
    RecordingBiasCurrCal held(log, 1);
    RecordingBiasCurrCal free(log, 2);
    // The latch has to be set before the thread starts, or execute() could run through before
    // there is anything to hold it.
    log.latch(1, "execute");
    // Atomic because the calling thread writes it while the test thread reads it.
    std::atomic<bool> done{false};
    std::thread caller([&] {
        held.execute();
        done = true;
    });
    // Waits until the call has really arrived at the latch. Without this, done could be false
    // merely because the thread had not started yet.
    ASSERT_TRUE(kx::testing::waitUntil([&] { return log.held(1, "execute") == 1; }));
    // Runs on the test thread while unit 1 is held: the latch applies to its own unit and does not
    // block the shared log.
    EXPECT_TRUE(free.execute());
    EXPECT_FALSE(done);
    log.release(1, "execute");
    // release() lets the call go on but does not wait for its end; the join makes sure that done
    // is set before it is checked.
    caller.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(log.held(), 0u);
}

TEST(TestDevice, HasTheLocalUnitAndTheRepresentativesOfTheFactory)
{
    // Two representatives plus the local unit make three units, with the indices 0 to 2.
    TestDevice device(TypeUnit::VTA930FG50, 2);
    EXPECT_EQ(device.master().Units().size(), 3u);
    EXPECT_EQ(device.master().GetUnit(0), &device.unit0);
    EXPECT_EQ(device.master().GetUnit(2), &device.unit(2));
    EXPECT_EQ(device.unit(2).GetType(), TypeUnit::VTA930FG50);
    EXPECT_EQ(device.unit(2).IdStr(), "unit.2");
    // The addresses are compared to show that the unit works on the recorders in its parts; that
    // is how its steps can be scripted and checked through the log.
    EXPECT_EQ(&device.unit0.RfOperateOld(), &device.parts(0).rfOperateOld);
    EXPECT_EQ(&device.unit(1).BiasCurrCal(), &device.parts(1).biasCurrCal);
    device.unit(1).ActivateMuteReady(true);
    // A single entry also shows that building the device leaves no calls behind, so tests need not
    // clear the log first.
    EXPECT_EQ(device.log().texts(), (std::vector<std::string>{"1 ActivateMuteReady(true)"}));
}

} // namespace
} // namespace businesslogic::vtx::test

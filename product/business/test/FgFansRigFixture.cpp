/*
 * Runs the unit on a simulated rig and lets fan tests act on it from the plant side and observe it
 * from the unit side. SetUp must come first: it starts the rig, sets the unit type and then
 * empties the recorders, so a test counts only what it caused itself. Tests inject tachometer or
 * PAB faults, let simulated time pass, and read the result back from the command log, the PAB
 * model, the logbook or the call trace. All of these hang off the one rig member, which pabs and
 * amps refer into.
 */
#include "FgFansRigFixture.h"

#include <algorithm>

#include "businesslogic/vtx/hw/IHardware.h"
#include "kit/TestBusiness.h"
#include "kit/TestSettings.h"
#include "kit/TestUnit.h"
#include "kxmbsim/Engine.h"
#include "kxmbsim/Faults.h"
#include "kxmbsim/models/PabModel.h"
#include "kxmbsim/plant/Plant.h"
#include "lgb/Entry.h"

namespace businesslogic::vtx::test {

using namespace std::chrono_literals;
using kxmbsim::BoardSlot;

FgFansOnTheRig::FgFansOnTheRig(UnitRigOptions options)
    : rig(std::move(options)), pabs(rig.pabs()), amps(rig.amps())
{}

void FgFansOnTheRig::SetUp()
{
    // A failed ASSERT leaves SetUp at once; googletest then skips the test body but still runs
    // TearDown.
    ASSERT_TRUE(rig.start());
    ASSERT_NE(pabs.get({0, 0}), nullptr);
    ASSERT_EQ(amps.getMains().size(), 1u);
    rig.unit().InitType(tarvel::vop::vtx::enums::TypeUnit::VTA930FG50);
    rig.unit().setHasFans(true, true);
    rig.business().settings().psOnInStandbyValue = false;
    rig.sleep(100ms);
    // Cleared only after the sleep, so that accesses caused by typing the unit and fitting the
    // fans are not counted in a test.
    rig.trace().clear();
    rig.engine().clearCommandLog();
    rig.unit().clearCalls();
    time.openMinuteGates();
    logs.clear();
}

void FgFansOnTheRig::TearDown()
{
    EXPECT_TRUE(rig.workerFailures().empty());
}

void FgFansOnTheRig::rfState(tarvel::vop::vtx::enums::StateRfOperate state)
{
    rig.unit().RfOperateState(state);
}

void FgFansOnTheRig::holdTacho(unsigned fanNo, bool running)
{
    rig.stuck("acb", "gpio", fanNo == 0 ? "TACHO_FAN_0" : "TACHO_FAN_1", running ? 1.0 : 0.0);
    // The wait gives the held value time to reach the unit before the caller goes on.
    rig.sleep(60ms);
}

void FgFansOnTheRig::releaseTachos()
{
    rig.plant().clearFaults();
    rig.sleep(60ms);
}

std::size_t FgFansOnTheRig::pabAccesses()
{
    constexpr unsigned hwAccess = 4;
    auto const log = rig.engine().commandLog();
    return static_cast<std::size_t>(std::count_if(log.begin(), log.end(), [](kxmbsim::LoggedCommand const& c) {
        // The header is tested before it is read, so commands without one are passed over.
        return c.dataType == hwAccess && c.header && c.header->hwMajor == kxmbsim::kMajorPab;
    }));
}

void FgFansOnTheRig::clearPabAccesses()
{
    rig.engine().clearCommandLog();
}

bool FgFansOnTheRig::pabRelay()
{
    bool relay = false;
    rig.engine().withModel<kxmbsim::models::PabModel>(BoardSlot::pab(0), [&](kxmbsim::models::PabModel& model) {
        // Copied out inside the callback, so the model is not used after withModel returns.
        relay = model.gpioOutputs[kxmbsim::models::PabModel::kRelay];
    });
    return relay;
}

void FgFansOnTheRig::refusePab()
{
    kxmbsim::Fault refusal;
    refusal.kind = kxmbsim::FaultKind::ResultBitZero;
    refusal.board = kxmbsim::BoardMatch::of(BoardSlot::pab(0));
    // Persistent, because a refusal that ended after one access would be hidden by the driver's
    // repeat.
    refusal.persistent = true;
    rig.engine().addFault(refusal);
}

void FgFansOnTheRig::acceptPab()
{
    rig.engine().clearFaults();
}

std::vector<std::string> FgFansOnTheRig::entries() const
{
    std::vector<std::string> texts;
    for (auto const& entry : rig.logbook()) {
        texts.push_back(lgb::entryStr(entry));
    }
    return texts;
}

std::vector<std::string> FgFansOnTheRig::fanEntries() const
{
    std::vector<std::string> texts;
    for (auto const& text : entries()) {
        for (char const* code : {"W78", "E79", "E82"}) {
            // Searching from position 0 backwards makes this a prefix test: a code that appears
            // later in the text does not count. The three codes differ, so an entry is added at
            // most once.
            if (text.rfind(code, 0) == 0) {
                texts.push_back(text);
            }
        }
    }
    return texts;
}

std::vector<std::string> FgFansOnTheRig::potiWrites()
{
    std::vector<std::string> values;
    for (auto const& call : rig.trace().calls("PotiFan")) {
        values.push_back(call.argument);
    }
    return values;
}

} // namespace businesslogic::vtx::test

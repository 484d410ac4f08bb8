// The unit under the business object of the product, started in the
// business process's order over the simulated unit: the started state, the
// fans manager on the business object's timer, and destruction while the
// simulator streams and the limit checks run.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <mutex>
#include <string>
#include <vector>
#include <thread>

#include "Business.h"
#include "kxmbsim/Engine.h"
#include "kxmbsim/Faults.h"
#include "kxmbsim/Types.h"
#include "lgb/Entry.h"
#include "system/SystemMaster.h"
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
using tarvel::vop::vtx::enums::StateRfOperate;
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

/// The RF-operate states the unit signals while connected.
class RfStates
{
public:
    explicit RfStates(Unit& unit)
        : m_connection(unit.signals().rfOperate.connect([this](StateRfOperate state) {
              std::lock_guard lock(m_mutex);
              m_states.push_back(state);
          }))
    {
    }

    std::vector<StateRfOperate> seen() const
    {
        std::lock_guard lock(m_mutex);
        return m_states;
    }

private:
    mutable std::mutex m_mutex; // guards m_states
    std::vector<StateRfOperate> m_states;
    boost::signals2::scoped_connection m_connection;
};

/// The scenarios of both generations with their unit types.
constexpr std::pair<char const*, TypeUnit> kScenarios[] = {{"unit-fg", TypeUnit::VTA930FG50},
                                                           {"unit-cde", TypeUnit::VTA930CDE200}};

TEST(UnitUnderBusiness, StartsUpInTheProcesssOrder)
{
    for (auto const& [scenario, type] : kScenarios) {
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

bool anyStartsWith(std::vector<std::string> const& texts, std::string const& prefix)
{
    for (auto const& text : texts) {
        if (text.rfind(prefix, 0) == 0) {
            return true;
        }
    }
    return false;
}

TEST(UnitUnderBusiness, RfOnAndOffThroughTheSystemMasterOnBothGenerations)
{
    for (auto const& [scenario, type] : kScenarios) {
        SCOPED_TRACE(scenario);
        BusinessRig rig(businessRigOptions(scenario));
        ASSERT_TRUE(rig.startUp(type));
        rig.sleep(200ms);
        SystemMaster& master = *rig.business().GetSystemMaster();
        RfStates const states(rig.unit());

        master.SetRfOn(true);
        rig.settle();
        EXPECT_EQ(rig.unit().RfOperateState(), StateRfOperate::on);
        EXPECT_TRUE(anyStartsWith(rig.systemEntries(), "I229")) << ::testing::PrintToString(rig.systemEntries());
        EXPECT_EQ(rig.unit().GetState(), Tristate::okay) << ::testing::PrintToString(rig.systemEntries());

        master.SetRfOn(false);
        rig.settle();
        EXPECT_EQ(rig.unit().RfOperateState(), StateRfOperate::off);
        EXPECT_TRUE(anyStartsWith(rig.systemEntries(), "I230")) << ::testing::PrintToString(rig.systemEntries());
        EXPECT_THAT(states.seen(), ::testing::IsSupersetOf({StateRfOperate::onInProgress, StateRfOperate::on,
                                                             StateRfOperate::offInProgress, StateRfOperate::off}));
        EXPECT_TRUE(rig.workerFailures().empty());
    }
}

/// Every entry written since the last clear: the unit's own (before the
/// device routes them) and what the system master's writers received.
std::vector<std::string> entriesOf(BusinessRig const& rig)
{
    std::vector<std::string> texts;
    for (auto const& entry : rig.logbook()) {
        texts.push_back(lgb::entryStr(entry));
    }
    for (auto const& text : rig.systemEntries()) {
        texts.push_back(text);
    }
    return texts;
}

bool anyContains(std::vector<std::string> const& texts, std::string const& part)
{
    for (auto const& text : texts) {
        if (text.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

void addPersistentFault(BusinessRig& rig, kxmbsim::FaultKind kind, kxmbsim::BoardSlot const& slot,
                        std::optional<unsigned> transistor = std::nullopt)
{
    kxmbsim::Fault fault;
    fault.kind = kind;
    fault.board = kxmbsim::BoardMatch::of(slot);
    if (transistor) {
        fault.transistor = *transistor;
    }
    fault.persistent = true;
    rig.engine().addFault(fault);
}

TEST(UnitUnderBusiness, TheLimitCheckRunsOnTheMeasurementCyclesWhileRfIsOn)
{
    BusinessRig rig(businessRigOptions("unit-cde"));
    ASSERT_TRUE(rig.startUp(TypeUnit::VTA930CDE200));
    rig.sleep(200ms);
    rig.clearEntries();
    // The path's default bias gives the CDE unit's main-amplifier currents
    // 1600 mA against the stored maximum of 1200 mA: the checks that the
    // business object runs after each measurement cycle count them, and
    // the third failure of a driver current writes its code.
    rig.business().GetSystemMaster()->SetRfOn(true);
    rig.settle();
    ASSERT_EQ(rig.unit().RfOperateState(), StateRfOperate::on);
    rig.sleep(1500ms);
    auto const entries = entriesOf(rig);
    EXPECT_TRUE(anyContains(entries, R"(TRANS2 1600mA too high, out of range(1200mA..1200mA) counter=1)"))
        << ::testing::PrintToString(entries);
    EXPECT_TRUE(anyContains(entries, R"(TRANS2 1600mA too high, out of range(1200mA..1200mA) counter=2)"))
        << ::testing::PrintToString(entries);
    EXPECT_TRUE(anyContains(entries, R"(E62 device=0 unit=0 {"bus":0,"module":0,)")) << ::testing::PrintToString(entries);
}

TEST(UnitUnderBusiness, ARefusedPabRelayAtRfOnIsE82AndTheDeviceUnwinds)
{
    BusinessRig rig(businessRigOptions("unit-fg"));
    ASSERT_TRUE(rig.startUp(TypeUnit::VTA930FG50));
    rig.sleep(200ms);
    // Added after the start: the relay's command is refused.
    addPersistentFault(rig, kxmbsim::FaultKind::ResultBitZero, kxmbsim::BoardSlot::pab(0));
    rig.clearEntries();
    rig.business().GetSystemMaster()->SetRfOn(true);
    rig.settle();
    auto const entries = entriesOf(rig);
    EXPECT_TRUE(anyStartsWith(entries, "E82 ")) << ::testing::PrintToString(entries);
    EXPECT_EQ(rig.unit().RfOperateState(), StateRfOperate::off);
    EXPECT_FALSE(anyStartsWith(rig.systemEntries(), "I229")) << ::testing::PrintToString(rig.systemEntries());
}

TEST(UnitUnderBusiness, BiasCurrCalExecuteOnBothGenerations)
{
    for (auto const& [scenario, type] : kScenarios) {
        SCOPED_TRACE(scenario);
        BusinessRig rig(businessRigOptions(scenario));
        ASSERT_TRUE(rig.startUp(type));
        rig.sleep(200ms);
        RfStates const recorded(rig.unit());
        EXPECT_TRUE(rig.business().GetSystemMaster()->BiasCurrCalExecute());
        rig.settle();
        EXPECT_EQ(rig.unit().RfOperateState(), StateRfOperate::off);
        EXPECT_TRUE(anyStartsWith(rig.systemEntries(), "I101")) << ::testing::PrintToString(rig.systemEntries());
        auto const states = recorded.seen();
        EXPECT_THAT(states, ::testing::Contains(StateRfOperate::biasCurrCal)) << ::testing::PrintToString(states);
        ASSERT_FALSE(states.empty());
        EXPECT_EQ(states.back(), StateRfOperate::off);
    }
}

TEST(UnitUnderBusiness, BiasCurrCalExecuteWithAFailingTransistorIsE77ItsServiceEntryAndE100)
{
    BusinessRig rig(businessRigOptions("unit-fg"));
    ASSERT_TRUE(rig.startUp(TypeUnit::VTA930FG50));
    rig.sleep(200ms);
    addPersistentFault(rig, kxmbsim::FaultKind::TransistorOkContinues, kxmbsim::BoardSlot::amp(3, 0), 2u);
    rig.clearEntries();
    EXPECT_FALSE(rig.business().GetSystemMaster()->BiasCurrCalExecute());
    rig.settle();
    auto const entries = entriesOf(rig);
    EXPECT_TRUE(anyStartsWith(entries, "E77 ")) << ::testing::PrintToString(entries);
    EXPECT_TRUE(anyStartsWith(entries, "E100")) << ::testing::PrintToString(entries);
    EXPECT_TRUE(anyContains(entries, "failed bias current cal for transistor 2")) << ::testing::PrintToString(entries);
    EXPECT_EQ(rig.unit().RfOperateState(), StateRfOperate::off);
    EXPECT_EQ(rig.unit().GetState(), Tristate::fault);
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

// The business object: its masters held in place, the device index its
// unit sees, the path configuration by index, init and start with the RF
// state from the setting, the 500 ms timer, the logged sleep and the order
// of its destruction.

#include "Business.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "BusinessFixture.h"
#include "StatesSignals.h"
#include "config/ConfigUnit.h"
#include "connection/DeviceConnections.h"
#include "device/paths/IDeviceRfPath.h"
#include "device/paths/IRfPathBaseCollection.h"
#include "kit/LogLines.h"
#include "kit/ManualTime.h"
#include "kx/testing/Wait.h"
#include "kxmbsim/Engine.h"
#include "lgb/code/Codes.h"
#include "system/SystemMute.h"

namespace businesslogic::vtx::test {

namespace {

using namespace std::chrono_literals;
using tarvel::vop::vtx::enums::AutomaticRfOn;
using tarvel::vop::vtx::enums::FreqRange;
using tarvel::vop::vtx::enums::StateRfOperate;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::EndsWith;
using ::testing::Not;
using ::testing::StartsWith;

using Strings = std::vector<std::string>;

TEST(BusinessMasters, AreCreatedInPlaceAndTheUnitFollowsTheDeviceIndex)
{
    BusinessFixture test;
    Business& business = test.business();
    // With no device master created, both the free function and the unit answer 32.
    EXPECT_EQ(getDeviceIndex(business.GetDeviceMaster()), 32u);
    EXPECT_EQ(test.unit().deviceIndex(), 32u);

    // The system master is built on the device master, so creating it first throws, and the failed
    // attempt leaves the optional empty.
    EXPECT_THROW(business.CreateSystemMaster(), std::bad_optional_access);
    EXPECT_FALSE(business.GetSystemMaster().has_value()) << "nothing created";

    DeviceMaster& first = business.CreateDeviceMaster(3);
    EXPECT_EQ(getDeviceIndex(business.GetDeviceMaster()), 3u);
    EXPECT_EQ(test.unit().deviceIndex(), 3u);

    DeviceMaster& second = business.CreateDeviceMaster(5);
    // The new device master replaces the old one in the same storage, so first now names the
    // second object as well. References handed out earlier keep their address but see index 5.
    EXPECT_EQ(&second, &first) << "built at the same place";
    EXPECT_EQ(second.Index(), 5u);
    // The same unit answered 32, then 3 and now 5: it asks for the index through a function and
    // keeps no copy from its construction.
    EXPECT_EQ(test.unit().deviceIndex(), 5u);

    SystemMaster& system = business.CreateSystemMaster();
    EXPECT_EQ(&business.GetSystemMaster().value(), &system);
    EXPECT_EQ(&business.CreateSystemMaster(), &system) << "re-created at the same place";
}

TEST(BusinessMasters, ReCreatingTheDeviceMasterDropsTheSystemMasterThatReferredToIt)
{
    BusinessFixture test;
    test.business().CreateDeviceMaster(0);
    test.business().CreateSystemMaster();
    // The index is the same as before, so it is the re-creation itself, not a changed number, that
    // drops the system master.
    test.business().CreateDeviceMaster(0);
    EXPECT_FALSE(test.business().GetSystemMaster().has_value());
    // A system master over the new device master works as before.
    SystemMaster& system = test.business().CreateSystemMaster();
    system.SetFuncLogbookService(test.service.writer());
    // Writes through the service writer set one line above, which a new system master does not
    // take over from the dropped one.
    system.InitLogbook();
    EXPECT_THAT(test.service.texts(), Contains("I20"));
}

TEST(BusinessPaths, ConfigureRfPathHwGivesThePathTheUnitTypesDefaultsByIndex)
{
    BusinessFixture test;
    LogLines logs;
    test.business().ConfigureRfPathHw(0);
    // Without a device master the call ends with an error line and does not throw.
    EXPECT_THAT(logs.texts("error"), ElementsAre("ConfigureRfPathHw 0 no deviceMaster"));

    DeviceMaster& device = test.business().CreateDeviceMaster(0);
    device.PathCreate(0);
    device.PathCreate(1);
    IDeviceRfPath& path0 = *device.Paths().getAll().at(0);
    IDeviceRfPath& path1 = *device.Paths().getAll().at(1);
    logs.clear();
    test.business().ConfigureRfPathHw(2);
    // Two paths exist, so the valid indices are 0 and 1. Index 2 is refused before anything is
    // configured, and both paths keep the undefined range.
    EXPECT_THAT(logs.texts("error"), ElementsAre("checkIndex ConfigureRfPathHw: index 2>=2"));
    EXPECT_EQ(path0.GetFreqRange(), FreqRange::undefined);
    EXPECT_EQ(path1.GetFreqRange(), FreqRange::undefined);

    logs.clear();
    test.business().ConfigureRfPathHw(1);
    EXPECT_THAT(logs.texts("info"), Contains("ConfigureRfPathHw 1"));
    EXPECT_THAT(logs.texts("error"), IsEmpty());
    EXPECT_EQ(path1.GetFreqRange(), FreqRange::FG);
    // Only the path named by the index changes. Path 0 shows that the call does not configure all
    // of them.
    EXPECT_EQ(path0.GetFreqRange(), FreqRange::undefined);
}

TEST(BusinessInit, InitialisesTheUnitItsLimitsTheMastersAndThePaths)
{
    BusinessFixture test;
    SystemMaster& system = test.createSystem();
    std::vector<tarvel::vop::vtx::structs::DeviceAndNumber> presentGroups;
    // Connected before init, because the signal comes from the system master's Init and would be
    // missed afterwards. createSystem made one group, hence one entry.
    system.Signals().presentRfPathGroups.connect(
        [&](std::vector<tarvel::vop::vtx::structs::DeviceAndNumber> const& groups) { presentGroups = groups; });
    LogLines logs;
    test.business().init();
    EXPECT_THAT(test.unit().calls(), Contains("Init()"));
    EXPECT_EQ(test.unit().countingLimits().inits, 1u);
    EXPECT_THAT(logs.texts("info"), Contains(AllOf(StartsWith("Init deviceMaster.0"), EndsWith("VTA930FG50\""))));
    EXPECT_THAT(logs.texts("info"), Contains(AllOf(StartsWith("Init "), EndsWith(" for \"VTA930FG50\""))))
        << "the path's Init with the device type";
    EXPECT_EQ(presentGroups.size(), 1u) << "the system master's Init";
}

TEST(BusinessChecks, BeforeTheStartNeverReachTheOldLimits)
{
    BusinessFixture test;
    test.business().init();
    test.business().checkMeasuredValues();
    // init alone does not let the check through. The same call after start counts exactly one.
    EXPECT_EQ(test.unit().countingLimits().checks, 0u);
    test.business().start(AutomaticRfOn::off, false);
    test.business().checkMeasuredValues();
    EXPECT_EQ(test.unit().countingLimits().checks, 1u);
}

TEST(BusinessSleep, LogsTheDurationAtTheLevelAskedAndCallsTheSleeper)
{
    BusinessFixture test;
    LogLines logs;
    test.business().Sleep(10ms, false);
    EXPECT_THAT(logs.texts("debug"), ElementsAre("Sleep 10ms"));
    // The flag chooses between the two levels: false logs at debug and leaves info without the
    // line, true logs at info.
    EXPECT_THAT(logs.texts("info"), Not(Contains("Sleep 10ms")));
    test.business().Sleep(250ms, true);
    EXPECT_THAT(logs.texts("info"), Contains("Sleep 250ms"));
    // Both calls reach the sleeper whatever their log level. It returns at once, so the test does
    // not spend the 260 ms.
    EXPECT_THAT(test.sleeper().sleeps(), ElementsAre(10ms, 250ms));
}

TEST(BusinessStart, EstablishesTheRfStateTheSettingAsksFor)
{
    // The setting and lastRfOn go into start, the other members are what must come out. `last`
    // follows lastRfOn, while on and off override it: on with false switches on, off with true
    // stays off.
    struct Row
    {
        AutomaticRfOn setting;
        bool lastRfOn;
        std::string line;
        StateRfOperate state;
        Strings unitOps;
        Strings entries;
    };
    std::vector<Row> const rows{
        {AutomaticRfOn::last, true, "start automaticRfOn=\"last\" lastRfOn=true", StateRfOperate::on,
         {"onStep1", "onStep2", "onStep3"}, {"I229"}},
        {AutomaticRfOn::on, false, "start automaticRfOn=\"on\" lastRfOn=false", StateRfOperate::on,
         {"onStep1", "onStep2", "onStep3"}, {"I229"}},
        {AutomaticRfOn::off, true, "start automaticRfOn=\"off\" lastRfOn=true", StateRfOperate::off, {}, {}},
        {AutomaticRfOn::last, false, "start automaticRfOn=\"last\" lastRfOn=false", StateRfOperate::off, {}, {}},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.line);
        // Each row gets its own business object, so no RF state carries over from the row before.
        BusinessFixture test;
        ASSERT_TRUE(test.startHardware());
        SystemMaster& system = test.createSystem();
        ConfigUnit(test.unit()).check();
        test.business().init();
        // Drops what the setup and init left behind. The comparisons of the operations and the
        // customer entries below are with whole lists, so earlier items would break them.
        test.unit().log().clear();
        test.customer.clear();
        LogLines logs;
        test.business().start(row.setting, row.lastRfOn);
        EXPECT_THAT(logs.texts("info"), Contains(row.line));
        // Checked without waiting: start returns only after the RF state has been established.
        EXPECT_EQ(system.GetStateRfOperate(), row.state);
        EXPECT_EQ(test.unit().log().operations(0), row.unitOps);
        EXPECT_EQ(test.customer.texts(), row.entries);
        EXPECT_THAT(test.unit().calls(), Contains("start()"));
    }
}

TEST(BusinessStart, WithoutASystemMasterStartsTheUnitAndTheTimerAndSwitchesNothing)
{
    BusinessFixture test;
    test.business().CreateDeviceMaster(0);
    test.business().init();
    // Setting and last state both ask for RF on, yet nobody can carry it out, so the unit's
    // operations stay empty.
    test.business().start(AutomaticRfOn::on, true);
    EXPECT_THAT(test.unit().calls(), Contains("start()"));
    EXPECT_THAT(test.unit().log().operations(0), IsEmpty());
    // The first Periodic comes one period after the start and on another thread, so it has to be
    // waited for.
    EXPECT_TRUE(kx::testing::waitUntil([&] {
        auto const calls = test.unit().calls();
        return std::count(calls.begin(), calls.end(), "Periodic()") >= 1;
    })) << "the timer runs";
    test.business().checkMeasuredValues();
    EXPECT_EQ(test.unit().countingLimits().checks, 1u) << "started";
}

/// A unit whose Periodic records when it ran and what the probe answered
/// then.
class PeriodicUnit : public BusinessTestUnit
{
public:
    using BusinessTestUnit::BusinessTestUnit;

    // One record for each Periodic that got as far as its end. A probe that throws leaves none.
    struct Call
    {
        std::chrono::steady_clock::time_point at;
        bool probe;
    };

    void Periodic() override
    {
        std::function<bool()> probe;
        {
            // The probe is copied under the lock and called without it, so a probe that takes long
            // or uses this unit does not block setProbe or periodic().
            std::lock_guard lock(m_mutex);
            probe = m_probe;
        }
        // Without a probe the answer is false. An exception leaves here before the record is
        // written and goes on to the timer's caller.
        bool const answer = probe ? probe() : false;
        std::lock_guard lock(m_mutex);
        m_periodic.push_back({std::chrono::steady_clock::now(), answer});
    }
    // Set before the start, or the first call may run without it.
    void setProbe(std::function<bool()> probe)
    {
        std::lock_guard lock(m_mutex);
        m_probe = std::move(probe);
    }
    std::vector<Call> periodic() const
    {
        std::lock_guard lock(m_mutex);
        return m_periodic;
    }

private:
    mutable std::mutex m_mutex;
    std::function<bool()> m_probe;
    std::vector<Call> m_periodic;
};

class PeriodicUnitFactory : public BusinessTestUnitFactory
{
public:
    using BusinessTestUnitFactory::BusinessTestUnitFactory;

protected:
    // The fixture hands the unit out as its base class, so a test casts it back to reach setProbe
    // and periodic().
    std::unique_ptr<BusinessTestUnit> makeUnit(IBusiness& business, DeviceIndexFunction deviceIndex,
                                               std::unique_ptr<hw::IHardware> hardware) const override
    {
        return std::make_unique<PeriodicUnit>(business, m_options.type, std::move(deviceIndex),
                                              std::move(hardware));
    }
};

/// A hardware request for mute ready while RF is switching stays pending
/// for the system master's Periodic, which retries it and so clears it.
void leavePendingMuteRequest(SystemMaster& system)
{
    // The order makes the request stay: it arrives while RF is switching and cannot be carried
    // out, and the later change to off does not retry it by itself.
    system.RfOperateState(StateRfOperate::onInProgress);
    system.ActivateMuteReadyByHw(true);
    system.RfOperateState(StateRfOperate::off);
    // A failing ASSERT leaves only this function, not the test that called it.
    ASSERT_TRUE(system.GetMute().PendingByHw());
}

TEST(BusinessTimer, CallsTheUnitsPeriodicThenTheSystemMastersEveryPeriodFromOnePeriodAfterTheStart)
{
    BusinessFixture test({.factory = std::make_unique<PeriodicUnitFactory>(BusinessTestUnitFactory::Options{})});
    auto& unit = dynamic_cast<PeriodicUnit&>(test.unit());
    SystemMaster& system = test.createSystem();
    test.business().init();
    leavePendingMuteRequest(system);
    // The probe looks at the request from inside the unit's Periodic, which turns the order of the
    // two calls into a value: true while the system master has not yet had its turn, false once it
    // has.
    unit.setProbe([&] { return system.GetMute().PendingByHw(); });

    // Taken before the call, so the measured distance can only be longer than the timer's own
    // first period.
    auto const beforeStart = std::chrono::steady_clock::now();
    test.business().start(AutomaticRfOn::off, false);
    // Two calls are needed, as the effect of the system master's first turn shows only in the
    // unit's second. With a period of 500 ms they are due after about one second; the limit leaves
    // room for load.
    ASSERT_TRUE(kx::testing::waitUntil([&] { return unit.periodic().size() >= 2; }, 10s));
    auto const calls = unit.periodic();
    // Load can only delay the first call.
    EXPECT_GE(calls[0].at - beforeStart, Business::Period);
    EXPECT_GE(calls[1].at - calls[0].at, Business::Period);
    EXPECT_TRUE(calls[0].probe) << "the unit's Periodic runs before the system master's retry";
    EXPECT_FALSE(calls[1].probe) << "the system master's Periodic of the first call retried the request";
    EXPECT_FALSE(system.GetMute().PendingByHw());
}

TEST(BusinessTimer, AFailingUnitIsLoggedAndTheSystemMastersRetryStillRuns)
{
    BusinessFixture test({.factory = std::make_unique<PeriodicUnitFactory>(BusinessTestUnitFactory::Options{})});
    auto& unit = dynamic_cast<PeriodicUnit&>(test.unit());
    SystemMaster& system = test.createSystem();
    test.business().init();
    leavePendingMuteRequest(system);
    // Atomic, because the probe runs on the timer's thread. exchange returns the old value, so the
    // first call alone throws and the later ones answer.
    std::atomic<bool> thrown{false};
    unit.setProbe([&] {
        if (!thrown.exchange(true)) {
            throw std::runtime_error("fans gone");
        }
        return system.GetMute().PendingByHw();
    });
    ManualTime().openMinuteGates();
    LogLines logs;
    test.business().start(AutomaticRfOn::off, false);
    ASSERT_TRUE(kx::testing::waitUntil([&] { return !unit.periodic().empty(); }, 10s)) << "the timer goes on";
    // The throwing call left no record, so entry 0 belongs to the second period. False there means
    // that the request was retried in the first period although the unit had failed before the
    // system master's turn.
    EXPECT_FALSE(unit.periodic()[0].probe) << "the first call's system master retried the request";
    EXPECT_EQ(logs.count("(1min) Periodic unit failed: fans gone"), 1u);
}

/// A unit that, while it is destroyed, waits whether a pending interlock
/// evaluation still reaches its SetError.
class WatchedUnit : public BusinessTestUnit
{
public:
    // The counter belongs to the test and not to the unit, since it is read after the unit is
    // gone.
    WatchedUnit(IBusiness& business, TypeUnit type, IUnitFactory::DeviceIndexFunction deviceIndex,
                std::unique_ptr<hw::IHardware> hardware, std::atomic<unsigned>& setErrorsWhileDestroyed)
        : BusinessTestUnit(business, type, std::move(deviceIndex), std::move(hardware)),
          m_setErrorsWhileDestroyed(setErrorsWhileDestroyed)
    {
    }

    // The wait sits in the destructor's body, where the object is still a WatchedUnit and a late
    // call still arrives at the SetError below. It ends early at the first such call; otherwise it
    // lasts the full delay plus 500 ms.
    ~WatchedUnit() override
    {
        m_destroyed = true;
        // Longer than the evaluation's delay after the interlock change.
        kx::testing::waitUntil([&] { return m_setErrorsWhileDestroyed > 0; },
                               DeviceConnections::kEvaluationDelay + 500ms);
    }

    void SetError() override
    {
        // Calls during the destruction are counted and go no further. Earlier ones reach the base
        // class as usual.
        if (m_destroyed) {
            ++m_setErrorsWhileDestroyed;
            return;
        }
        BusinessTestUnit::SetError();
    }

private:
    // Atomic, as the evaluation may call from another thread while the destructor waits.
    std::atomic<bool> m_destroyed{false};
    std::atomic<unsigned>& m_setErrorsWhileDestroyed;
};

class WatchedUnitFactory : public BusinessTestUnitFactory
{
public:
    explicit WatchedUnitFactory(std::atomic<unsigned>& setErrorsWhileDestroyed)
        : BusinessTestUnitFactory(Options{}), m_setErrorsWhileDestroyed(setErrorsWhileDestroyed)
    {
    }

protected:
    // Hands the test's counter on to each unit, which the factory's plain options could not carry.
    std::unique_ptr<BusinessTestUnit> makeUnit(IBusiness& business, DeviceIndexFunction deviceIndex,
                                               std::unique_ptr<hw::IHardware> hardware) const override
    {
        return std::make_unique<WatchedUnit>(business, m_options.type, std::move(deviceIndex), std::move(hardware),
                                             m_setErrorsWhileDestroyed);
    }

private:
    std::atomic<unsigned>& m_setErrorsWhileDestroyed;
};

TEST(BusinessShutdown, APendingInterlockEvaluationCallsNothingOnTheDestroyedUnit)
{
    // Declared before the fixture, so that it outlives the unit whose destructor still uses it.
    std::atomic<unsigned> setErrorsWhileDestroyed{0};
    BusinessFixture test({.factory = std::make_unique<WatchedUnitFactory>(setErrorsWhileDestroyed)});
    DeviceMaster& device = test.business().CreateDeviceMaster(0);
    test.business().init();
    // Unit 1's interlock open while the local one is closed: the chain is
    // broken before unit 1, which the evaluation enters as an error.
    device.connections().interlockState(0, false);
    device.connections().interlockState(1, true);
    // Destroyed right after the change, while the evaluation's delay is still running. A count
    // above 0 would mean that the unit went before the connections had given up their pending
    // work.
    test.destroy();
    EXPECT_EQ(setErrorsWhileDestroyed, 0u);
}

TEST(BusinessShutdown, EndsCleanlyWhileAnnouncementsAndChecksRun)
{
    // The moment at which the destruction meets an announcement differs from round to round, so
    // many rounds cover more of the possible overlaps than one.
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        BusinessFixture test;
        ASSERT_TRUE(test.startHardware());
        test.business().init();
        test.business().start(AutomaticRfOn::off, false);
        std::atomic<bool> stop{false};
        // Uses the engine only, which belongs to the simulated unit and stays when the business
        // object is destroyed.
        std::thread announcer([&] {
            while (!stop) {
                test.engine().emitProcessValues(kxmbsim::BoardSlot::acb());
                std::this_thread::sleep_for(100us);
            }
        });
        // Three checks show that announcements really travel from the simulator to the limits
        // before the destruction begins.
        ASSERT_TRUE(kx::testing::waitUntil([&] { return test.unit().countingLimits().checks >= 3; }));
        // The announcer is stopped only afterwards. Stopping it first would leave the destruction
        // without the traffic it is tested against.
        test.destroy();
        stop = true;
        // Joined before the round ends, because the thread refers to the fixture and the flag of
        // this round.
        announcer.join();
    }
}

} // namespace
} // namespace businesslogic::vtx::test

// Two units on the rig in one process, each with its own simulator, on one
// time: the old generation's RF on and off of both side by side.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "RfOldRigFixture.h"
#include "RfOperateOld.h"
#include "kit/ManualTime.h"
#include "kit/TestUnit.h"
#include "rig/RfOldOwner.h"
#include "rig/UnitRig.h"

namespace businesslogic::vtx::test {
namespace {

using namespace std::chrono_literals;

// The two threads meet after every step, each waiting (in real time, with
// a deadline) for the other: the units' steps run side by side, neither
// waits for the other's whole sequence.
class Meeting
{
public:
    /// False when the other did not come in time.
    bool meet()
    {
        std::unique_lock lock(m_mutex);
        unsigned const round = m_round;
        if (++m_arrived == 2) {
            m_arrived = 0;
            ++m_round;
            m_met.notify_all();
            return true;
        }
        bool const met = m_met.wait_for(lock, 60s, [&] { return m_round != round; });
        if (!met) {
            // The other will not find this one waiting any more.
            --m_arrived;
        }
        return met;
    }

private:
    std::mutex m_mutex; // guards both counters
    std::condition_variable m_met;
    unsigned m_arrived = 0;
    unsigned m_round = 0;
};

// One CDE unit of the two, its own rig on the shared time and the owner's
// part of its old-generation sequence.
struct RigUnit
{
    explicit RigUnit(std::shared_ptr<UnitRigTime> time) : rig(options(std::move(time))), sequence(rig.unit()) {}

    static UnitRigOptions options(std::shared_ptr<UnitRigTime> time)
    {
        UnitRigOptions options;
        options.time = std::move(time);
        return options;
    }

    // Each step's name, then its commands, as the golden file lists them;
    // the steps meet the other unit's after each.
    std::vector<std::string> run(std::vector<RfOldStep> const& steps, bool on, Meeting& meeting)
    {
        std::size_t mark = rig.trace().calls().size();
        results = runSteps(steps, on, [&](RfOldStepResult const& step) {
            record.push_back("# " + step.name);
            auto const calls = rig.trace().calls();
            for (std::size_t i = mark; i < calls.size(); ++i) {
                if (!calls[i].result.empty()) {
                    record.push_back(commandText(calls[i]));
                }
            }
            mark = calls.size();
            met = meeting.meet() && met;
        });
        return record;
    }

    UnitRig rig;
    RfOperateOld sequence;
    RfOldSettings settings = cdeUnitSettings();
    std::vector<std::string> record;
    std::vector<RfOldStepResult> results;
    bool met = true;
};

TEST(MultiUnitRig, TwoUnitsSwitchSideBySideEachOnItsOwnSimulator)
{
    auto const time = makeUnitRigTime();
    RigUnit first(time);
    RigUnit second(time);
    auto const built = testClock().now();
    auto const startFirst = first.rig.simulatorTime();
    auto const startSecond = second.rig.simulatorTime();
    prepareRfOldUnit(first.rig);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    prepareRfOldUnit(second.rig);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());

    for (bool const on : {true, false}) {
        SCOPED_TRACE(on ? "on" : "off");
        Meeting meeting;
        auto const steps = [on](RigUnit& unit) {
            return on ? rfOnSteps(unit.sequence, unit.rig.hwOld(), unit.settings) : rfOffSteps(unit.sequence);
        };
        std::thread other([&] { second.run(steps(second), on, meeting); });
        first.run(steps(first), on, meeting);
        other.join();
        for (RigUnit const* unit : {&first, &second}) {
            EXPECT_TRUE(unit->met) << "each step met the other unit's";
            EXPECT_EQ(unit->results.size(), on ? 6u : 3u);
            for (auto const& result : unit->results) {
                EXPECT_TRUE(result.result) << result.name;
            }
        }
    }
    // One time: every sleep of either moved both simulators with the test
    // clock.
    auto const elapsed = testClock().now() - built;
    EXPECT_GT(elapsed, 100ms);
    EXPECT_EQ(first.rig.simulatorTime() - startFirst, elapsed);
    EXPECT_EQ(second.rig.simulatorTime() - startSecond, elapsed);
    // Each unit's simulator got its whole sequence, as one unit alone does.
    expectGolden("rf-old-cde-on-off.txt", first.record);
    expectGolden("rf-old-cde-on-off.txt", second.record);
    EXPECT_TRUE(first.rig.logbook().empty());
    EXPECT_TRUE(second.rig.logbook().empty());
    EXPECT_TRUE(first.rig.workerFailures().empty());
    EXPECT_TRUE(second.rig.workerFailures().empty());
}

} // namespace
} // namespace businesslogic::vtx::test

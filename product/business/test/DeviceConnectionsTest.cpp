// The device's connection supervision with a delayed function the test
// fires on the kit's stepped clock, and once with the real one under
// threads.

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "connection/DeviceConnections.h"
#include "lgb/code/Codes.h"
#include "kit/LogLines.h"
#include "kit/ManualTime.h"
#include "kx/testing/Wait.h"
#include "tarvel/system/DelayedFunction.h"

namespace businesslogic::vtx::test {
namespace {

using namespace std::chrono_literals;
using tarvel::vop::vtx::enums::Generation;
using tarvel::vop::vtx::structs::DeviceConfig;
using tarvel::vop::vtx::structs::UnitConnection;

/// Runs the function when the stepped clock reaches the armed time and the
/// test calls fireDue().
class SteppedDelayedFunction : public tarvel::system::DelayedFunction
{
public:
    // The base class gets an empty function because its own timer is not used: arming and
    // cancelling are overridden, and m_fn runs when the test says so.
    SteppedDelayedFunction(std::function<void()> fn, ManualTime& time)
        : DelayedFunction([] {}), m_fn(std::move(fn)), m_time(time)
    {
    }

    void executeAfter(unsigned int ms) override { executeAfter(std::chrono::milliseconds(ms)); }
    void executeAfter(const std::chrono::milliseconds& delay) override
    {
        std::lock_guard lock(m_mutex);
        // Arming again overwrites the previous due time, so a new change postpones a pending run
        // and does not add a second one.
        m_due = m_time.now() + delay;
        ++m_arms;
    }
    // This removes a pending run but does not wait for one that has already begun. Waiting is left
    // to DeviceConnections::stop().
    void cancel() override
    {
        std::lock_guard lock(m_mutex);
        m_due.reset();
    }

    /// Runs the function when it is due; true when it ran.
    bool fireDue()
    {
        {
            // The lock covers the decision and is released before the function runs. The function
            // may arm or cancel this timer again, and another thread may call cancel() meanwhile.
            // With the mutex still held, both would block.
            std::lock_guard lock(m_mutex);
            // The due moment itself counts: armed at 0 ms with 1000 ms, it refuses at 999 ms and
            // runs at 1000 ms.
            if (!m_due || m_time.now() < *m_due) {
                return false;
            }
            // Cleared before the run, so a second call finds nothing due, while a new arming made
            // by the function itself is kept.
            m_due.reset();
        }
        m_fn();
        return true;
    }
    bool pending() const
    {
        std::lock_guard lock(m_mutex);
        return m_due.has_value();
    }
    // Counts the calls of executeAfter, not the runs, so it shows whether a change asked for an
    // evaluation.
    unsigned arms() const
    {
        std::lock_guard lock(m_mutex);
        return m_arms;
    }
    /// The evaluation itself, as a timer that fired just before a cancel
    /// would call it.
    void callDirectly() { m_fn(); }

private:
    std::function<void()> m_fn;
    ManualTime& m_time;
    mutable std::mutex m_mutex;
    std::optional<std::chrono::steady_clock::time_point> m_due;
    unsigned m_arms = 0;
};

/// What reached the callbacks, in order: "lgb <entry>", "system <entry>",
/// "triggerError".
class Recorder
{
public:
    // The functions capture this, so the recorder has to outlive each DeviceConnections that uses
    // them. The first one is the error reaction, followed by the units' logbook and the system
    // logbook.
    DeviceConnectionCallbacks callbacks()
    {
        return {[this] { add("triggerError"); },
                [this](lgb::Entry const& entry) { add("lgb " + lgb::entryStr(entry)); },
                [this](lgb::Entry const& entry) { add("system " + lgb::entryStr(entry)); }};
    }
    // Reading also empties the list, so each expectation sees what happened since the previous
    // one.
    std::vector<std::string> take()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_events, {});
    }
    void add(std::string const& event)
    {
        std::lock_guard lock(m_mutex);
        m_events.push_back(event);
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_events;
};

class DeviceConnectionsTest : public ::testing::Test
{
protected:
    DeviceConnectionsTest()
        : connections(recorder.callbacks(), false, DeviceConnections::kEvaluationDelay, stepped())
    {
    }

    /// Builds delayed functions on the stepped clock; `timer` is the last.
    DeviceConnections::DelayedFunctionFactory stepped()
    {
        return [this](std::function<void()> fn) {
            auto delayed = std::make_unique<SteppedDelayedFunction>(std::move(fn), time);
            // A plain pointer for watching and firing. The ownership goes to the DeviceConnections
            // that called the factory, so the pointer is valid no longer than that object's timer.
            timer = delayed.get();
            return delayed;
        };
    }

    ManualTime time;
    Recorder recorder;
    LogLines log;
    // Declared before connections because the factory may write it while connections is being
    // constructed. In the opposite order the initialiser would then reset it to null.
    SteppedDelayedFunction* timer = nullptr;
    // Last, so that it is destroyed first, while the clock and the recorder it refers to still
    // exist.
    DeviceConnections connections;
};

UnitConnection connection(Generation generation)
{
    UnitConnection unit;
    unit.generation = generation;
    return unit;
}

TEST_F(DeviceConnectionsTest, ABurstOfInterlockChangesIsEvaluatedOnceASecondAfterTheLast)
{
    // The first change comes at 0 ms and the others at 200, 400, 600 and 800 ms. Each arms the
    // timer anew, which makes five armings and a due time of 1800 ms. The clock is then moved to
    // 1799 ms, where nothing runs, and to 1800 ms, where the single evaluation does.
    connections.interlockState(0, false);
    // Unit 1 goes closed, open, closed within the burst. Its last state counts, which leaves units
    // 0 and 1 closed and unit 2 open.
    for (const auto& [unit, open] : {std::pair{1u, false}, {2u, true}, {1u, true}, {1u, false}}) {
        time.advance(200ms);
        connections.interlockState(unit, open);
    }
    EXPECT_EQ(timer->arms(), 5u);
    time.advance(999ms);
    EXPECT_FALSE(timer->fireDue());
    time.advance(1ms);
    EXPECT_TRUE(timer->fireDue());
    EXPECT_FALSE(timer->fireDue());
    // Unit 2 alone is open: the system bus is broken before it.
    EXPECT_EQ(recorder.take(), (std::vector<std::string>{"lgb E278 {\"value\":\"2\"}", "triggerError"}));
    EXPECT_EQ(log.count("interlockState true for unit 2"), 1u);
    // The number at the end is the unit that differs from the others.
    EXPECT_EQ(log.count("src/connection/DeviceConnections:checkAllStates 2"), 1u);

    // Once reported, changes are recorded and logged only.
    connections.interlockState(1, true);
    connections.interlockState(0, true);
    EXPECT_EQ(timer->arms(), 5u);
    // Even an evaluation forced past the timer reports nothing further, so the flag is checked in
    // the evaluation as well as when arming.
    timer->callDirectly();
    EXPECT_EQ(log.count("interlockState true for unit 0"), 1u);
    EXPECT_TRUE(recorder.take().empty());
}

TEST_F(DeviceConnectionsTest, AgreeingStatesOrTheLocalUnitAloneReportNothing)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<unsigned, bool>> states;
        // The unit number the evaluation is expected to log, or -1 when all states agree.
        int odd;
    };
    const std::vector<Case> cases = {
        {"all closed", {{0, false}, {1, false}, {2, false}}, -1},
        {"all open", {{0, true}, {1, true}, {2, true}}, -1},
        {"the local unit open", {{0, true}, {1, false}, {2, false}}, 0},
    };
    // One instance serves all cases. This works because none of them reports, and a report would
    // have ended the evaluations. Each case sets all three units, so no state is left over from
    // the one before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        for (const auto& [unit, open] : c.states) {
            connections.interlockState(unit, open);
        }
        time.advance(DeviceConnections::kEvaluationDelay);
        EXPECT_TRUE(timer->fireDue());
        // An open local unit is found and logged as 0, but causes neither an entry nor an error
        // reaction.
        EXPECT_EQ(log.count("src/connection/DeviceConnections:checkAllStates " + std::to_string(c.odd)), 1u);
        EXPECT_TRUE(recorder.take().empty());
    }
}

TEST_F(DeviceConnectionsTest, UnitsThatCouldNotBeConnectedGetAnEntryEachAndOneErrorReaction)
{
    // The units are given as 3, 1 and entered in ascending order, with a single error reaction
    // after both entries.
    connections.unitsConnected({3, 1});
    EXPECT_EQ(recorder.take(), (std::vector<std::string>{"lgb E275 unit=1", "lgb E275 unit=3", "triggerError"}));
    // An empty list means that all units were connected. That is entered as information, even
    // though this instance has already reported an error.
    connections.unitsConnected({});
    EXPECT_EQ(recorder.take(), (std::vector<std::string>{"lgb I277"}));
}

TEST_F(DeviceConnectionsTest, ALostUnitIsReportedOnceAndItsErrorLineOnceAMinute)
{
    // The gate of the error line is shared beyond this test, so it is opened first. Otherwise a
    // line written by an earlier test could suppress the one expected here.
    time.openMinuteGates();
    connections.connectionLost(2);
    // The repeated loss still writes its ordinary log line, but no further entry, error reaction
    // or error line.
    connections.connectionLost(2);
    EXPECT_EQ(recorder.take(), (std::vector<std::string>{"lgb E276 unit=2", "triggerError"}));
    EXPECT_EQ(log.count("src/connection/DeviceConnections:connectionLost to unit 2"), 2u);
    EXPECT_EQ(log.texts("error"), std::vector<std::string>{"(1min) connectionLost to unit 2"});

    // The gate is shared by every instance.
    DeviceConnections other(recorder.callbacks(), false);
    // What has been reported is remembered per instance, so the second one enters unit 2 again.
    // The error line stays suppressed because the minute gate is common to both.
    other.connectionLost(2);
    EXPECT_EQ(recorder.take(), (std::vector<std::string>{"lgb E276 unit=2", "triggerError"}));
    EXPECT_EQ(log.texts("error").size(), 1u);
    // With the gate open again, a loss of another unit writes the second error line.
    time.openMinuteGates();
    connections.connectionLost(3);
    EXPECT_EQ(log.texts("error").size(), 2u);
}

TEST_F(DeviceConnectionsTest, UnitsOfUnknownGenerationAreInvalidEachWithItsNumberFromOne)
{
    // Without units there is nothing invalid, so the check passes.
    EXPECT_TRUE(connections.systemConfCheckUnits({}));
    // The unknown generation is second in the list and is entered as number 2, counted from one.
    EXPECT_FALSE(connections.systemConfCheckUnits(
        {connection(Generation::VTx930), connection(Generation::Unknown), connection(Generation::VTA520)}));
    EXPECT_EQ(recorder.take(),
              (std::vector<std::string>{"lgb E282 {\"nr\":2,\"role\":\"unit\"}", "triggerError"}));
    EXPECT_FALSE(connections.systemConfCheckUnits({connection(Generation::Unknown), connection(Generation::Unknown)}));
    // Two invalid units give four events: an entry and an error reaction for each. In
    // unitsConnected the reaction comes once for the whole list.
    EXPECT_EQ(recorder.take().size(), 4u);

    // An error reported: interlock changes are no longer evaluated.
    connections.interlockState(1, true);
    EXPECT_FALSE(timer->pending());
}

TEST_F(DeviceConnectionsTest, EnabledDevicesOfUnknownGenerationGoToTheSystemLogbookNumberedFromZero)
{
    const std::vector<UnitConnection> units = {connection(Generation::Unknown), connection(Generation::VTx930),
                                               connection(Generation::Unknown)};
    // Devices 0 and 2 are unknown, but the first field of each configuration marks device 1 alone
    // as enabled. Disabled devices are not held against the system.
    EXPECT_TRUE(connections.systemConfCheckDevices(units, {{false, 1, 1}, {true, 1, 1}, {false, 1, 1}}));
    EXPECT_TRUE(recorder.take().empty());

    // Now device 0 is enabled as well and is entered as number 0. Device 2 is just as unknown but
    // still disabled, so it gets no entry.
    EXPECT_FALSE(connections.systemConfCheckDevices(units, {{true, 1, 1}, {true, 1, 1}, {false, 1, 1}}));
    EXPECT_EQ(recorder.take(),
              (std::vector<std::string>{"system E282 {\"nr\":0,\"role\":\"device\"}", "triggerError"}));

    // There are three connections for one configuration. The lists are matched by position, so a
    // configuration list that is too short throws and does not pass as disabled.
    EXPECT_THROW(connections.systemConfCheckDevices(units, {{false, 1, 1}}), std::out_of_range);
    EXPECT_TRUE(connections.systemConfCheckDevices({}, {}));
}

TEST_F(DeviceConnectionsTest, ForDevicesTheSystemBusFindingNamesADevice)
{
    // The second argument selects the wording for devices. Calling stepped() again also points
    // timer at this instance, so fireDue() below acts on it and not on the fixture's own.
    DeviceConnections devices(recorder.callbacks(), true, 1000ms, stepped());
    devices.interlockState(0, false);
    devices.interlockState(1, true);
    devices.interlockState(2, false);
    time.advance(1s);
    EXPECT_TRUE(timer->fireDue());
    // Device 1 alone is open, and the entry is E279 where the units' variant writes E278.
    EXPECT_EQ(recorder.take(), (std::vector<std::string>{"lgb E279 {\"value\":\"1\"}", "triggerError"}));
}

TEST_F(DeviceConnectionsTest, StopDropsAPendingEvaluationAndNoneRunsAfterIt)
{
    connections.interlockState(0, false);
    connections.interlockState(1, false);
    connections.interlockState(2, true);
    // Makes sure that there is something to drop, as the check after stop() would otherwise prove
    // nothing.
    ASSERT_TRUE(timer->pending());
    connections.stop();
    EXPECT_FALSE(timer->pending());
    // A timer that fired just as stop() came finds nothing to do.
    timer->callDirectly();
    // After stop() a change no longer arms the timer, so no evaluation can start later on an
    // object that is being taken down.
    connections.interlockState(1, true);
    EXPECT_FALSE(timer->pending());
    EXPECT_TRUE(recorder.take().empty());
}

TEST_F(DeviceConnectionsTest, StopWaitsForARunningEvaluation)
{
    // The latch tells the test that the evaluation has reached its error reaction, and the promise
    // holds it there. Without the latch, stop() could run before the evaluation and the test would
    // check the wrong case.
    std::latch entered(1);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    DeviceConnectionCallbacks callbacks = recorder.callbacks();
    callbacks.triggerError = [&] {
        entered.count_down();
        released.wait();
        recorder.add("triggerError done");
    };
    DeviceConnections blocking(callbacks, false, 1000ms, stepped());
    blocking.interlockState(0, false);
    blocking.interlockState(1, false);
    blocking.interlockState(2, true);
    time.advance(1s);
    // The evaluation runs on a thread of its own, as with a real timer, because it blocks until
    // the promise is set.
    std::thread evaluation([&] { timer->fireDue(); });
    entered.wait();
    auto stopped = std::async(std::launch::async, [&] {
        blocking.stop();
        recorder.add("stopped");
    });
    // A timeout is the expected result: stop() must still be waiting while the callback is held.
    // If it returned early, the owner could destroy what the callback uses.
    EXPECT_EQ(stopped.wait_for(100ms), std::future_status::timeout);
    release.set_value();
    stopped.get();
    evaluation.join();
    // "stopped" comes after "triggerError done", which shows that stop() returned when the running
    // evaluation was over.
    EXPECT_EQ(recorder.take(), (std::vector<std::string>{"lgb E278 {\"value\":\"2\"}", "triggerError done", "stopped"}));
}

TEST(DeviceConnections, InterlockChangesFromFourThreadsDuringEvaluationsOnTheRealTimer)
{
    Recorder recorder;
    LogLines log;
    // Incremented on the timer thread and read by the test thread. It is declared outside the
    // block so that it outlives the connections whose timer writes it.
    std::atomic<unsigned> evaluations{0};
    {
        // No delay: evaluations run on the timer thread while the callers
        // keep writing. Only unit 0 changes, so no evaluation reports (which
        // would end the evaluations).
        DeviceConnections connections(recorder.callbacks(), false, 0ms, [&](std::function<void()> fn) {
            // The wrapper counts after the evaluation has returned, so a count above zero means
            // that one ran to its end.
            return std::make_unique<tarvel::system::DelayedFunction>([fn = std::move(fn), &evaluations] {
                fn();
                ++evaluations;
            });
        });
        std::vector<std::thread> threads;
        for (unsigned k = 1; k <= 4; ++k) {
            threads.emplace_back([&connections, k] {
                for (int i = 0; i < 200; ++i) {
                    connections.interlockState(k, false);
                    // Units 1 to 4 stay closed and unit 0 alternates between open and closed. At
                    // worst the local unit differs, which is not reported, so the evaluations go
                    // on throughout the test.
                    connections.interlockState(0, i % 2 == 0);
                }
            });
        }
        for (auto& thread : threads) {
            thread.join();
        }
        // The last change is still armed at the latest.
        EXPECT_TRUE(kx::testing::waitUntil([&] { return evaluations > 0; }));
        // Stopped before the block ends, so that no evaluation is running when the counts and the
        // recorder are read.
        connections.stop();
    }
    EXPECT_TRUE(recorder.take().empty());
    // Each of the four threads closes unit 0 on the odd values of i, 100 times out of 200, which
    // makes 400 lines. A smaller count would mean that a change was lost between the threads.
    EXPECT_EQ(log.count("interlockState false for unit 0"), 400u);
}

TEST(DeviceConnections, AnEmptyCallbackThatIsNeededThrows)
{
    // Empty callbacks are accepted at construction. The exception comes at the first event that
    // needs one, so a missing callback shows up late.
    DeviceConnections connections({}, false);
    EXPECT_THROW(connections.unitsConnected({}), std::bad_function_call);
    EXPECT_THROW(connections.connectionLost(1), std::bad_function_call);
    // The same flag that the constructor takes selects the code: false gives the one for units,
    // true the one for devices.
    EXPECT_EQ(lgb::code::E278().id(), getSysBusNotConnectedLgbId(false).id());
    EXPECT_EQ(lgb::code::E279().id(), getSysBusNotConnectedLgbId(true).id());
}

} // namespace
} // namespace businesslogic::vtx::test

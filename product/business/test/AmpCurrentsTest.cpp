// The current supervision records of the old generation on the test clock:
// the gate events, the too-high wait and its verdict, the too-low states
// and the question whether every channel of a kind is too low.

#include "unit/hw/amps/AmpCurrents.h"

#include <algorithm>
#include <chrono>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "kit/ManualTime.h"

namespace businesslogic::vtx::test {
namespace {

using namespace std::chrono_literals;
using amp::Currents;

TEST(AmpCurrent, RecordsOnlyChangesOfTheGateState)
{
    ManualTime time;
    AmpCurrent record;
    // The values of a record before its first use. The -1 cannot be mistaken for a current of
    // zero.
    EXPECT_EQ(record.value, -1);
    EXPECT_EQ(record.tooLowState, 0);
    EXPECT_FALSE(record.reported);

    record.AddGateEvent(true);
    time.advance(10ms);
    // The state is the same as 10 ms before, so nothing is added and the first time point stays.
    // An event therefore marks the moment when a state began.
    record.AddGateEvent(true);
    ASSERT_EQ(record.gateEvents.size(), 1u);
    EXPECT_TRUE(record.gateEvents.front().tooLow);
    EXPECT_EQ(record.gateEvents.front().timePoint, time.now() - 10ms);

    // The first call is a change and is recorded, the second is not, which makes two events in
    // all.
    record.AddGateEvent(false);
    record.AddGateEvent(false);
    ASSERT_EQ(record.gateEvents.size(), 2u);
    EXPECT_FALSE(record.gateEvents.back().tooLow);
}

TEST(AmpCurrent, UpdateIsZeroDuringTheWaitThenOnceTheVerdictThenZero)
{
    // Runs the same timeline twice, as the gate state decides the verdict: 1 with a normal gate, 2
    // with one that went too low.
    for (bool const gateLow : {false, true}) {
        SCOPED_TRACE(gateLow ? "gate too low" : "gate normal");
        ManualTime time;
        AmpCurrent record;
        record.AddGateEvent(false);
        // Puts the first event well before the last second of the wait, so that it matters as the
        // state at the start of that second and not as a change within it.
        time.advance(2s);
        record.StartTooHigh();
        // A wait lasts 400 ms from StartTooHigh.
        auto const end = time.now() + 400ms;
        EXPECT_EQ(record.tooHighEnd, end);
        time.advance(100ms);
        // If a second start moved the end, a current that is reported too high again and again
        // would never reach its verdict.
        record.StartTooHigh();
        EXPECT_EQ(record.tooHighEnd, end) << "a running wait is not restarted";
        // With gateLow false this is no change and the list stays at one event; with true it adds
        // a second one, 300 ms before the end.
        record.AddGateEvent(gateLow);

        // 100 ms and 299 ms make 399 ms, the last millisecond of the wait.
        time.advance(299ms);
        EXPECT_TRUE(record.IsTooHighWaiting());
        EXPECT_FALSE(record.TooHighElapsed());
        EXPECT_EQ(record.Update(), 0);
        EXPECT_EQ(record.gateEvents.size(), gateLow ? 2u : 1u) << "kept while waiting";

        // Now exactly 400 ms have passed: the end itself already counts as elapsed.
        time.advance(1ms);
        EXPECT_FALSE(record.IsTooHighWaiting());
        EXPECT_TRUE(record.TooHighElapsed());
        // Update hands out the verdict once. It sets tooHighEnd back to the default time point,
        // which means that no wait is running, so the next call gives 0.
        EXPECT_EQ(record.Update(), gateLow ? 2 : 1);
        EXPECT_EQ(record.tooHighEnd, AmpCurrent::TimePoint{});
        EXPECT_EQ(record.Update(), 0);

        // With the end cleared, a start is accepted again and counts from the present time.
        record.StartTooHigh();
        EXPECT_EQ(record.tooHighEnd, time.now() + 400ms) << "a new wait";
    }
}

struct CtoorCase
{
    char const* name;
    // Gate changes relative to the end of the wait, oldest first.
    std::vector<std::pair<std::chrono::milliseconds, bool>> events;
    bool ctoor;
};

// The window runs from 1 s before the end up to the end. The state in force at its start counts
// too, which is why low since 1.5 s before is true, while low from 1.5 s to 1.2 s before is false.
TEST(AmpCurrent, AGateTooLowWithinTheLastSecondBeforeTheEndIsCtoor)
{
    // The edges are tested to the millisecond. Back to normal at -999 ms is still low at the start
    // of the window, hence true; back at -1001 ms is normal by then, hence false. A change 10 ms
    // after the end no longer counts.
    std::vector<CtoorCase> const cases{
        {"low 900 ms before the end, back 100 ms later", {{-900ms, true}, {-800ms, false}}, true},
        {"low from 1.5 s to 1.2 s before the end", {{-1500ms, true}, {-1200ms, false}}, false},
        {"low since 1.5 s before the end", {{-1500ms, true}}, true},
        {"low 1 ms before the end", {{-3000ms, false}, {-1ms, true}}, true},
        {"low exactly 1 s before the end", {{-1000ms, true}, {-999ms, false}}, true},
        {"normal since before the window", {{-2000ms, true}, {-1001ms, false}}, false},
        {"low only after the end", {{-2000ms, false}, {10ms, true}}, false},
        {"no event", {}, false},
    };
    for (CtoorCase const& c : cases) {
        SCOPED_TRACE(c.name);
        ManualTime time;
        AmpCurrent record;
        // The earliest event lies 3 s before the end, so with 5 s the clock has to move forward
        // only.
        auto const end = time.now() + 5s;
        bool started = false;
        // The wait must begin exactly 400 ms before the end for tooHighEnd to fall on it. The flag
        // keeps it to one start.
        auto const startWhenDue = [&] {
            if (!started && time.now() >= end - 400ms) {
                record.StartTooHigh();
                started = true;
            }
        };
        for (auto const& [offset, tooLow] : c.events) {
            // When the next event falls into the wait, the clock stops first at the start of the
            // wait. For the event at -1 ms it goes to -400 ms, starts the wait, and then moves on
            // by 399 ms.
            if (!started && end + offset >= end - 400ms) {
                time.advance(end - 400ms - time.now());
                startWhenDue();
            }
            time.advance(end + offset - time.now());
            record.AddGateEvent(tooLow);
        }
        // Reached when all events lie before the wait, or when there are none.
        if (!started) {
            time.advance(end - 400ms - time.now());
            startWhenDue();
        }
        ASSERT_EQ(record.tooHighEnd, end);
        // Skipped for the case whose last event comes 10 ms after the end, because the clock has
        // already passed it.
        if (time.now() < end) {
            EXPECT_FALSE(record.IsCtoor()) << "not before the end";
            time.advance(end - time.now());
        }
        // Must be asked before Update, which ends the wait that the answer is based on.
        EXPECT_EQ(record.IsCtoor(), c.ctoor);
        EXPECT_EQ(record.Update(), c.ctoor ? 2 : 1);
    }
}

TEST(AmpCurrent, CleaningUpKeepsTheNewestEventBeforeTheWindow)
{
    ManualTime time;
    AmpCurrent record;
    auto const start = time.now();
    // The states alternate because a repeated one would not be recorded.
    for (bool const tooLow : {true, false, true, false}) {
        record.AddGateEvent(tooLow);
        time.advance(500ms);
    }
    // Events at +0, +500, +1000, +1500 ms; the window before +2600 ms
    // starts at +1600.
    record.CleanUpGateEvents(start + 2600ms);
    // All four events lie before +1600 ms. The one at +1500 ms is kept because it tells the state
    // in which the window begins; the three older ones are not needed for that.
    ASSERT_EQ(record.gateEvents.size(), 1u);
    EXPECT_EQ(record.gateEvents.front().timePoint, start + 1500ms);

    // The clock stands at +2000 ms, so this event too lies far before the window that starts at +9
    // s. Now it is the newest one and stays alone.
    record.AddGateEvent(true);
    record.CleanUpGateEvents(start + 10s);
    EXPECT_EQ(record.gateEvents.size(), 1u) << "one event always stays";

    AmpCurrent idle;
    idle.AddGateEvent(true);
    time.advance(1s);
    idle.AddGateEvent(false);
    // The time is now 2001 ms and the window starts at 1001 ms. The events at 0 and 1000 ms both
    // lie before it, so the newer one, not too low, remains.
    time.advance(1001ms);
    EXPECT_EQ(idle.Update(), 0) << "without a wait: cleaned up before now";
    ASSERT_EQ(idle.gateEvents.size(), 1u);
    EXPECT_FALSE(idle.gateEvents.front().tooLow);
}

TEST(AmpCurrent, ResetTurnsReportedTooLowIntoReportedBeforeAndClearsTheTiming)
{
    ManualTime time;
    // State 0 is not too low, 1 is reported and 2 is reported before the reset.
    for (int const state : {0, 1, 2}) {
        SCOPED_TRACE(state);
        AmpCurrent record;
        record.value = 42;
        record.tooLowState = state;
        record.reported = true;
        record.AddGateEvent(true);
        record.StartTooHigh();

        record.Reset();

        // 1 becomes 2, while 0 and 2 stay. The measured value also survives the reset; the wait,
        // the events and the reported flag do not.
        EXPECT_EQ(record.tooLowState, state == 0 ? 0 : 2);
        EXPECT_EQ(record.value, 42);
        EXPECT_EQ(record.tooHighEnd, AmpCurrent::TimePoint{});
        EXPECT_TRUE(record.gateEvents.empty());
        EXPECT_FALSE(record.reported);
    }
}

TEST(AmpCurrent, MillisecondsAreCutTowardZero)
{
    AmpCurrent::TimePoint const t{10s};
    EXPECT_EQ(AmpCurrent::Ms(t, t + 1999us), 1ms);
    // Rounding down would give -2 ms here; the cut toward zero makes both directions alike.
    EXPECT_EQ(AmpCurrent::Ms(t + 1999us, t), -1ms);
}

struct AllTooLowCase
{
    char const* name;
    // (module, channel, state) of each record.
    std::vector<std::tuple<hw::BusModule, Currents, int>> records;
    Currents asked;
    bool all;
};

TEST(AmpCurrents, AllOfAKindTooLowLooksAtEveryModuleButOnlyAtThatKind)
{
    hw::BusModule const first{0, 0};
    hw::BusModule const second{1, 0};
    // Just state 1 counts as too low, so one driver in state 2 makes the answer false. Asking for
    // one driver covers both of them, and asking for one transistor covers all transistors.
    // Without a record of the kind the answer is true, so a caller must not take true as proof
    // that something was measured.
    std::vector<AllTooLowCase> const cases{
        {"no record", {}, Currents::DRV0, true},
        {"both drivers of every module low, the others not",
         {{first, Currents::TRANS0, 0},
          {first, Currents::DRV0, 1},
          {first, Currents::DRV1, 1},
          {first, Currents::PRE_DRV, 2},
          {second, Currents::DRV0, 1},
          {second, Currents::DRV1, 1}},
         Currents::DRV0,
         true},
        {"one driver reported before the reset",
         {{first, Currents::DRV0, 1}, {first, Currents::DRV1, 1}, {second, Currents::DRV0, 1},
          {second, Currents::DRV1, 2}},
         Currents::DRV1,
         false},
        {"the transistors of the second module normal",
         {{first, Currents::TRANS0, 1}, {first, Currents::TRANS7, 1}, {second, Currents::TRANS3, 0},
          {second, Currents::DRV0, 1}},
         Currents::TRANS0,
         false},
        {"no record of the kind",
         {{first, Currents::TRANS0, 0}, {first, Currents::DRV0, 0}},
         Currents::PRE_DRV,
         true},
        {"the pre-driver low", {{first, Currents::PRE_DRV, 1}, {first, Currents::DRV0, 0}}, Currents::PRE_DRV, true},
    };
    for (AllTooLowCase const& c : cases) {
        SCOPED_TRACE(c.name);
        AmpCurrents currents;
        for (auto const& [module, channel, state] : c.records) {
            // A record can be used without being registered first.
            currents(module, channel).tooLowState = state;
        }
        EXPECT_EQ(currents.AreAllOfTypeTooLow(c.asked), c.all);
    }
}

TEST(AmpCurrents, ResetResetsEveryRecord)
{
    ManualTime time;
    AmpCurrents currents;
    currents({0, 0}, Currents::TRANS1).tooLowState = 1;
    currents({1, 0}, Currents::PRE_DRV).tooLowState = 1;
    // Gives the second module a second record, so that Reset must go through the channels as well
    // as the modules.
    currents({1, 0}, Currents::DRV0).StartTooHigh();

    currents.Reset();

    // A new record would start at 0, so the 2 shows that Reset kept the record and changed it.
    EXPECT_EQ(currents({0, 0}, Currents::TRANS1).tooLowState, 2);
    EXPECT_EQ(currents({1, 0}, Currents::PRE_DRV).tooLowState, 2);
    EXPECT_EQ(currents({1, 0}, Currents::DRV0).tooHighEnd, AmpCurrent::TimePoint{});
    EXPECT_EQ(currents.modules().size(), 2u);
}

} // namespace
} // namespace businesslogic::vtx::test

// The supervision of one power transistor on the product's test clock: gate
// events and the gate range, the drain range with RF on and off, and the
// too-high drain current with its tolerance, its look-back over the gate
// events and one E83 per episode.

#include "unit/hw/amps/AmpPowerTransistor.h"

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "helper/CheckRepetition.h"
#include "kit/FakeLimitsEeprom.h"
#include "kit/LogLines.h"
#include "kit/ManualTime.h"
#include "kit/RecordingLogbook.h"
#include "unit/hw/HwLogbook.h"
#include "unit/limits/Limits.h"

namespace businesslogic::vtx::test {
namespace {

using namespace std::chrono_literals;
using tarvel::vop::vtx::enums::TypeUnit;
using Transistor = AmpPowerTransistor::Transistor;

// The entries expected below show a gate range of -2.0 mA to 5.0 mA, so 0.0 lies inside it, while
// the -2.5 of gateLow lies under it and also counts as too low for the gate events.
constexpr double gateOk = 0.0;
constexpr double gateLow = -2.5;
constexpr double drainOk = 1000.0;
// The FG default limits: 100 mA to 5600 mA.
constexpr double drainHigh = 5700.0;
// Under the 100 mA minimum, which is applied with RF on but not with RF off.
constexpr double drainLow = 50.0;

// The plain service entry from the first cycle above the maximum. When the tolerance runs out,
// e83High carries the same text inside its JSON, together with the fixture's address of bus 0,
// module 2.
char const* const serviceHigh = R"~(E "pa0drain 5700.0mA too high, is > max(5600.0mA)")~";
char const* const e83High = R"~(E83 {"bus":0,"module":2,"service":"pa0drain 5700.0mA too high, is > max(5600.0mA)"})~";

// Gate and drain are the two values the tests vary. The 0.0 and 40.0 are the same in each reading
// and appear in none of the expected entries.
Transistor values(double gate, double drain)
{
    return {{0.0, gate}, drain, 40.0};
}

struct PowerTransistor : ::testing::Test
{
    // The limits are loaded here because the tests pass them straight to the checks. The (1min)
    // lines depend on the minute gates, so a test that expects such a line starts with them open.
    PowerTransistor()
    {
        limits.init(TypeUnit::VTA930FG50);
        time.openMinuteGates();
    }

    // Each call builds a separate counter, so gate and drain count independently. With the
    // argument 2, the first two failures in a row become service entries with counter=1 and
    // counter=2, and the third goes out under its code. The lambda keeps a pointer to the fixture,
    // so the counter must not outlive it; the transistors here are locals of the test bodies.
    std::unique_ptr<helper::CheckRepetition> counter()
    {
        return std::make_unique<helper::CheckRepetition>(
            2, [this](lgb::code::ServiceCode const& code, std::string const& text) { writer.writeService(code, text); });
    }

    // The index ends up in the names: make(3) gives pa3, pa3gate and pa3drain. Codes go through
    // the same writer as the counters' service entries, so the logbook shows both in the order
    // they were written.
    std::unique_ptr<AmpPowerTransistor> make(unsigned index)
    {
        return std::make_unique<AmpPowerTransistor>(
            index, [this](lgb::code::Code const& code, std::string const& text) { writer.write(code, text); },
            counter(), counter());
    }

    // Members are built in the order they are declared: writer needs address and logbook, and
    // limits needs eeprom, so these must stay ahead of their users. The clock comes first and is
    // therefore destroyed last.
    ManualTime time;
    RecordingLogbook logbook;
    hw::BusModule const address{0, 2};
    HwLogbook writer{address, logbook.functions()};
    FakeLimitsEeprom eeprom;
    Limits limits{eeprom};
};

// Each row leaves out one of the three constructor arguments. All three cases must end in the same
// exception with the same text.
TEST_F(PowerTransistor, RefusesAMissingWriterOrCounter)
{
    auto const writer = [](lgb::code::Code const&, std::string const&) {};
    struct Row
    {
        char const* name;
        AmpPowerTransistor::LgbWriter writer;
        bool gate;
        bool drain;
    };
    for (Row const& row : {Row{"no writer", {}, true, true}, Row{"no gate counter", writer, false, true},
                           Row{"no drain counter", writer, true, false}}) {
        SCOPED_TRACE(row.name);
        try {
            // A false flag hands over nullptr in place of that counter. For the first row both
            // counters are real, so the empty writer alone must cause the refusal.
            AmpPowerTransistor const transistor(0, row.writer, row.gate ? counter() : nullptr,
                                                row.drain ? counter() : nullptr);
            // Reached if the constructor accepts the arguments. FAIL also returns from the test,
            // so the remaining rows are then not run.
            FAIL() << "built";
        } catch (std::invalid_argument const& e) {
            EXPECT_STREQ(e.what(), "AmpPowerTransistor nullptr");
        }
    }
}

TEST_F(PowerTransistor, NamesAndEventTexts)
{
    auto const transistor = make(3);
    EXPECT_EQ(transistor->name(), "pa3");
    EXPECT_EQ(transistor->nameGate(), "pa3gate");
    EXPECT_EQ(transistor->nameDrain(), "pa3drain");
    // 123456789 us are 123456.789 ms. Rounding would give 123457, so the expected 123456 proves
    // the cut.
    AmpPowerTransistor::TimePoint const at{123456789us};
    EXPECT_EQ(AmpPowerTransistor::timeMs(at), 123456ms) << "truncated";
    EXPECT_EQ(AmpPowerTransistor::distance(at, at + 1999us), 1ms);
    // The distance is signed, second point minus first. Here it is -1.999 ms, which truncates to
    // -1; rounding down would give -2.
    EXPECT_EQ(AmpPowerTransistor::distance(at + 1999us, at), -1ms) << "toward zero";
    EXPECT_EQ((AmpPowerTransistor::GateEvent{at, true}.str()), "\"123456ms tooLow\"");
    EXPECT_EQ((AmpPowerTransistor::GateEvent{at, false}.str()), "\"123456ms not tooLow\"");
}

TEST_F(PowerTransistor, RecordsOnlyChangesOfTheGateStateAndNothingWithoutValues)
{
    auto const transistor = make(0);
    // Without values there is nothing to judge: the answer is true and no gate event is stored.
    EXPECT_TRUE(transistor->checkCurrents(true, limits, std::nullopt));
    EXPECT_TRUE(transistor->gateEvents().empty());

    auto const first = time.now();
    EXPECT_TRUE(transistor->checkCurrents(true, limits, values(gateLow, drainOk)));
    time.advance(100ms);
    EXPECT_TRUE(transistor->checkCurrents(true, limits, values(-3.0, drainOk))) << "still too low";
    time.advance(100ms);
    EXPECT_TRUE(transistor->checkCurrents(true, limits, values(-1.0, drainOk)));
    time.advance(100ms);
    EXPECT_TRUE(transistor->checkCurrents(true, limits, values(-2.0, drainOk))) << "-2.0 mA is not too low";

    // Four readings leave two events. The one at 0 ms marks the change to too low and the one at
    // 200 ms the change back. The -3.0 at 100 ms repeats the low state, and the -2.0 at 300 ms
    // repeats the normal one because the comparison is strict.
    auto const& events = transistor->gateEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].timePoint, first);
    EXPECT_TRUE(events[0].tooLow);
    EXPECT_EQ(events[1].timePoint, first + 200ms);
    EXPECT_FALSE(events[1].tooLow);
    EXPECT_EQ(logbook.texts(), (std::vector<std::string>{
                                   R"~(W "pa0gate=-2.5mA is < min(-2.0mA) counter=1")~",
                                   R"~(W "pa0gate=-3.0mA is < min(-2.0mA) counter=2")~",
                               }))
        << "below the gate range too; -2.0 mA passes";
}

// A gate above its range yields a warning code, so all four answers stay true, even in the run
// that writes W235. The fourth run adds no entry although the value is still out of range.
TEST_F(PowerTransistor, AGateOutsideItsRangeWarnsAtTheThirdRunInARow)
{
    auto const transistor = make(1);
    for (int run = 0; run < 4; ++run) {
        EXPECT_TRUE(transistor->checkCurrents(false, limits, values(7.1, drainOk)));
    }
    EXPECT_EQ(logbook.texts(), (std::vector<std::string>{
                                   R"(W "pa1gate=7.1mA is > max(5.0mA) counter=1")",
                                   R"(W "pa1gate=7.1mA is > max(5.0mA) counter=2")",
                                   R"(W235 {"bus":0,"module":2,"service":"pa1gate=7.1mA is > max(5.0mA) counter=3"})",
                               }));
}

TEST_F(PowerTransistor, ATooLowDrainOnlyWarnsAndOnlyWithRfOn)
{
    // The three runs with RF off must not advance the drain counter. If they did, the first run
    // with RF on would not start at counter=1.
    auto const transistor = make(0);
    for (int run = 0; run < 3; ++run) {
        EXPECT_TRUE(transistor->checkCurrents(false, limits, values(gateOk, drainLow)));
    }
    EXPECT_TRUE(logbook.texts().empty()) << "RF off: no minimum";
    for (int run = 0; run < 3; ++run) {
        EXPECT_TRUE(transistor->checkCurrents(true, limits, values(gateOk, drainLow))) << "a warning only";
    }
    EXPECT_EQ(logbook.texts(), (std::vector<std::string>{
                                   R"(W "pa0drain 50.0mA too low, is < min(100.0mA) counter=1")",
                                   R"(W "pa0drain 50.0mA too low, is < min(100.0mA) counter=2")",
                                   R"(W6 {"bus":0,"module":2,"service":"pa0drain 50.0mA too low, is < min(100.0mA) counter=3"})",
                               }));
    // Preset to true so that the check below proves checkDrain writes the flag itself. An empty
    // text from checkDrain means the current is in range.
    bool low = true;
    EXPECT_EQ(transistor->checkDrain(true, limits, 5600.0, low), "") << "the maximum itself passes";
    EXPECT_FALSE(low);
    EXPECT_EQ(transistor->checkDrain(false, limits, 100.0, low), "");
}

/// One cycle of a timeline: at `atMs` after the start the transistor gets
/// these values and answers `ok`.
struct Cycle
{
    // Counted from the start of the timeline, not from the cycle before, so cycles have to be
    // listed in ascending time.
    int atMs;
    double gate;
    double drain;
    bool ok = true;
};

struct Timeline
{
    char const* name;
    std::vector<Cycle> cycles;
    // The logbook entries in order, without those about the gate range, which the test filters
    // out.
    std::vector<std::string> entries;
    /// Lines the log must hold.
    std::vector<std::string> lines;
};

/// Every 100 ms from `fromMs` to `toMs` (both included) the same values.
std::vector<Cycle> every100ms(int fromMs, int toMs, double gate, double drain, bool ok = true)
{
    // every100ms(100, 400, ...) gives cycles at 100, 200, 300 and 400. The end is included when
    // the span is a multiple of 100.
    std::vector<Cycle> cycles;
    for (int at = fromMs; at <= toMs; at += 100) {
        cycles.push_back({at, gate, drain, ok});
    }
    return cycles;
}

// Puts the parts one after another without sorting, so the caller must pass them in time order.
std::vector<Cycle> join(std::vector<std::vector<Cycle>> const& parts)
{
    std::vector<Cycle> cycles;
    for (auto const& part : parts) {
        cycles.insert(cycles.end(), part.begin(), part.end());
    }
    return cycles;
}

// With the first high cycle at 100 ms, 400 ms still passes and 500 ms is judged. The judgement
// looks back over the gate events: a gate that was too low until 0.8 s before gives a CTOOR log
// line and the answer true, while one that ended 1.2 s before no longer excuses the current and
// gives E83 and false. After an E83 further high cycles answer true without an entry until the
// current has been normal once.
TEST_F(PowerTransistor, TooHighDrainTimelines)
{
    std::string const ctoor = "(1min) handleDrainTooHigh pa0 CTOOR";
    std::string const noMore = "src/unit/hw/amps/AmpPowerTransistor:handleDrainTooHigh pa0drain no more too high";
    std::vector<Timeline> const timelines{
        {"too high for one cycle",
         {{0, gateOk, drainOk}, {100, gateOk, drainHigh}, {200, gateOk, drainOk}, {600, gateOk, drainOk}},
         {serviceHigh},
         {noMore}},
        {"too high beyond the tolerance with the gate never low: E83 once, then a new tolerance",
         join({{{0, gateOk, drainOk}},
               every100ms(100, 400, gateOk, drainHigh),
               {{500, gateOk, drainHigh, false}},
               every100ms(600, 900, gateOk, drainHigh),
               {{1000, gateOk, drainOk}},
               every100ms(1100, 1400, gateOk, drainHigh),
               {{1500, gateOk, drainHigh, false}}}),
         {serviceHigh, e83High, serviceHigh, e83High},
         {}},
        {"the current falls in the first cycle after the tolerance: judged with its last text",
         {{0, gateOk, drainOk}, {100, gateOk, drainHigh}, {500, gateOk, drainOk, false}, {600, gateOk, drainOk}},
         {serviceHigh, e83High},
         {}},
        {"gate too low 300 ms before the end: CTOOR",
         {{0, gateOk, drainOk},
          {100, gateOk, drainHigh},
          {200, gateLow, drainHigh},
          {300, gateOk, drainHigh},
          {500, gateOk, drainHigh}},
         {serviceHigh},
         {ctoor}},
        {"CTOOR, then high with the gate normal for over a second: one E83",
         join({{{0, gateOk, drainOk}, {100, gateOk, drainHigh}, {200, gateLow, drainHigh}},
               every100ms(300, 1300, gateOk, drainHigh),
               {{1400, gateOk, drainHigh, false}},
               every100ms(1500, 1800, gateOk, drainHigh)}),
         {serviceHigh, e83High},
         {ctoor}},
        {"gate too low from 2 s to 1.2 s before the end: E83",
         {{0, gateOk, drainOk},
          {1000, gateLow, drainOk},
          {1800, gateOk, drainOk},
          {2600, gateOk, drainHigh},
          {3000, gateOk, drainHigh, false}},
         {serviceHigh, e83High},
         {}},
        {"gate too low from 1.5 s to 0.8 s before the end: CTOOR",
         {{0, gateOk, drainOk},
          {1500, gateLow, drainOk},
          {2200, gateOk, drainOk},
          {2600, gateOk, drainHigh},
          {3000, gateOk, drainHigh}},
         {serviceHigh},
         {ctoor}},
    };
    for (Timeline const& timeline : timelines) {
        SCOPED_TRACE(timeline.name);
        // The logbook, clock and limits are shared by all timelines, so the entries are cleared
        // and the minute gates reopened. Transistor and log capture are new for each timeline.
        logbook.clear();
        time.openMinuteGates();
        LogLines logs;
        auto const transistor = make(0);
        auto const start = time.now();
        for (Cycle const& cycle : timeline.cycles) {
            SCOPED_TRACE(cycle.atMs);
            // Advances by the gap to the cycle's absolute time: from a cycle at 100 ms to one at
            // 500 ms the clock moves 400 ms.
            time.advance(start + std::chrono::milliseconds(cycle.atMs) - time.now());
            EXPECT_EQ(transistor->checkCurrents(true, limits, values(cycle.gate, cycle.drain)), cycle.ok);
        }
        // The gate range's own entries are another test's.
        std::vector<std::string> entries;
        for (std::string const& text : logbook.texts()) {
            if (text.find("pa0gate") == std::string::npos) {
                entries.push_back(text);
            }
        }
        EXPECT_EQ(entries, timeline.entries);
        for (std::string const& line : timeline.lines) {
            // Exactly once, although a CTOOR state can last for many cycles, as in the timeline
            // that stays high from 300 to 1300 ms.
            EXPECT_EQ(logs.count(line), 1u) << line << "\n" << logs.output();
        }
        if (timeline.lines.empty()) {
            EXPECT_EQ(logs.count(ctoor), 0u);
        }
    }
}

TEST_F(PowerTransistor, ResetForgetsTheEpisodeTheEventsAndTheCounts)
{
    auto const transistor = make(0);
    // Starts a drain episode and a too-low gate event together. That event is what makes the cycle
    // 400 ms later a CTOOR and not an E83.
    EXPECT_TRUE(transistor->checkCurrents(true, limits, values(gateLow, drainHigh)));
    time.advance(400ms);
    EXPECT_TRUE(transistor->checkCurrents(true, limits, values(gateOk, drainHigh))) << "CTOOR";
    EXPECT_TRUE(transistor->checkCurrents(true, limits, values(7.1, drainLow)));
    transistor->reset();
    EXPECT_TRUE(transistor->gateEvents().empty());
    EXPECT_EQ(transistor->tooHighEnd(), AmpPowerTransistor::TimePoint{});

    logbook.clear();
    EXPECT_TRUE(transistor->checkCurrents(true, limits, values(7.1, drainHigh)));
    time.advance(400ms);
    // The earlier gate event would still be recent enough to excuse this current, so the false
    // shows that reset dropped it. 7.1 is out of range but not too low, so it does not excuse
    // anything either.
    EXPECT_FALSE(transistor->checkCurrents(true, limits, values(7.1, drainHigh))) << "a new tolerance, no gate history";
    EXPECT_EQ(logbook.texts(), (std::vector<std::string>{
                                   R"(W "pa0gate=7.1mA is > max(5.0mA) counter=1")",
                                   serviceHigh,
                                   R"(W "pa0gate=7.1mA is > max(5.0mA) counter=2")",
                                   e83High,
                               }))
        << "the gate counts from 1 again";
}

} // namespace
} // namespace businesslogic::vtx::test

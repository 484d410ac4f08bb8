// A switch unit's driver: its start, its exchanges with the unit, the
// checks of what it commanded, and how it copes with a silent, refusing or
// closing unit and a failing switch; against our switch unit
// (tools/swunitsim).

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "SwitchControlDriverFixture.h"
#include "kit/LogLines.h"
#include "businesslogic/vtx/MonotonicClock.h"
#include "kit/SwitchControlDriverAccess.h"
#include "kx/testing/SandboxRoot.h"
#include "kx/testing/Wait.h"

using namespace businesslogic::vtx;
using namespace businesslogic::vtx::test;
using namespace std::chrono_literals;
using kx::testing::waitUntil;
using tarvel::vop::vtx::enums::SwitchType;
using tarvel::vop::vtx::enums::SwitchUse;
using Access = SwitchControlDriverAccess;
using Bytes = std::vector<unsigned char>;
using Messages = SwitchControlTelnetClient::MessageFactory;
using Slave = SwitchControlTelnetClient::SlaveAddresses;

namespace {

// Keeps the order of the texts and returns copies, so the result stays usable after the log moves
// on.
std::vector<std::string> startingWith(std::vector<std::string> const& texts, std::string const& prefix)
{
    std::vector<std::string> found;
    std::copy_if(texts.begin(), texts.end(), std::back_inserter(found),
                 [&](std::string const& text) { return text.starts_with(prefix); });
    return found;
}

// Common start of the lines about one exchange. The tests append the exchange's name and the
// outcome.
std::string const exchangeLine = "SwitchControlDriver _MessageWrite swCtl0 ";

// The clock can't be deduced from the argument, so steady_clock applies unless a caller names
// another. The cast cuts to whole milliseconds: 899.9 ms counts as 899 and fails a lower bound of
// 900.
template <class Clock = std::chrono::steady_clock>
auto elapsedSince(typename Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

} // namespace

// --- Start --------------------------------------------------------------------

TEST(SwitchControlDriverInit, ConfiguresTheExpandersCommandsPos0AndOnlyThenSwitchesTheSupplyOn)
{
    // Declared before the unit and therefore destroyed after it, so lines from the driver's
    // destruction still find the capture.
    LogLines log;
    SwitchUnit unit;
    auto& driver = unit.make();
    // The numbers 0, 1 and 3 leave a gap. A switch's place in the output word follows from its
    // number, six bits each, not from the order of creation.
    ASSERT_TRUE(driver.TryCreateSwCtrlSwDrv(0, SwitchType::SMA_Radiall, SwitchUse::switcher));
    ASSERT_TRUE(driver.TryCreateSwCtrlSwDrv(1, SwitchType::N_Radiall, SwitchUse::switcher));
    ASSERT_TRUE(driver.TryCreateSwCtrlSwDrv(3, SwitchType::N_Epx, SwitchUse::rfsps));
    // Drops whatever making the driver sent, so that records[0] is the first frame of Init.
    unit.peer.clear();
    log.clear();
    driver.Init();

    // The supply is the last thing Init sends, and the peer may record it only after Init has
    // returned. Once it is there, the earlier frames are too.
    ASSERT_TRUE(waitUntil([&] { return !unit.peer.ttlIo().empty(); }));
    auto const records = unit.peer.records();
    // Two set-up writes, two writes that carry the output word and one for the supply make five.
    ASSERT_GE(records.size(), 5U);
    EXPECT_EQ(records[0].device + records[0].command, "expander1W");
    EXPECT_EQ(records[0].data(), (Bytes{0x06, 0x00, 0x00}));
    EXPECT_EQ(records[1].device + records[1].command, "expander2W");
    EXPECT_EQ(records[1].data(), (Bytes{0x06, 0x00, 0xFF}));
    // N_Radiall's Pos0 pattern is 0x03; N_Epx has none.
    EXPECT_EQ(outputWords(records), std::vector<unsigned>{0x03 << 6});
    // The supply must come last: the switches get power only after their Pos0 pattern is on the
    // outputs.
    EXPECT_EQ(records.back().conn, "ttlio");
    EXPECT_EQ(records.back().bytes, (Bytes{0x01, 0x01}));
    EXPECT_EQ(std::count_if(records.begin(), records.end(), [](auto const& r) { return r.conn == "ttlio"; }), 1);
    EXPECT_TRUE(unit.peer.state().supply);

    auto const info = log.texts("info");
    std::vector<std::string> const steps{
        "SwitchControlDriver _InitIoExpander swCtl0 #1 DONE",
        "SwitchControlDriver _InitIoExpander swCtl0 #2 DONE",
        "SwitchControlDriver _NextMessageThreadStart swCtl0 NextMessage thread started",
        "SwitchControlDriver _SwitchesUpdate swCtl0 updating expander(s) with (0xc0) - DONE",
        "SwitchControlDriver _ActivatePowerForRfSwitches swCtl0 DONE",
        "SwitchControlDriver _InitSwitches swCtl0 DONE",
        "SwitchControlDriver Init swCtl0 DONE",
    };
    // Each search starts at the line found before, so the steps must appear in this order while
    // other lines may lie between them. A missing step leaves `at` at the end, and the steps after
    // it are reported as well.
    auto at = info.begin();
    for (auto const& step : steps) {
        at = std::find(at, info.end(), step);
        EXPECT_NE(at, info.end()) << step << "\n" << log.output();
    }
}

TEST(SwitchControlDriverInit, WithoutSwitchesSendsOnlyTheExpanderSetUpAndTheSupply)
{
    SwitchUnit unit;
    auto& driver = unit.make();
    unit.peer.clear();
    driver.Init();
    ASSERT_TRUE(waitUntil([&] { return !unit.peer.ttlIo().empty(); }));
    auto const records = unit.peer.records();
    // Exactly three: with no switch there is no Pos0 pattern to command, so no output word is
    // written between set-up and supply.
    ASSERT_EQ(records.size(), 3U);
    EXPECT_EQ(records[0].data(), (Bytes{0x06, 0x00, 0x00}));
    EXPECT_EQ(records[1].data(), (Bytes{0x06, 0x00, 0xFF}));
    EXPECT_EQ(records[2].conn, "ttlio");
    EXPECT_EQ(records[2].bytes, (Bytes{0x01, 0x01}));
}

TEST(SwitchControlDriverInit, PositionsSetAfterTheStartReachTheUnit)
{
    SwitchUnit unit;
    auto& driver = unit.make();
    ASSERT_TRUE(driver.TryCreateSwCtrlSwDrv(2, SwitchType::N_Drum, SwitchUse::switcher));
    driver.Init();
    // Set only queues the position; the thread that Init started commands it later, hence the
    // wait. Switch 2 begins at bit 2 * 6 = 12, so the pattern 0x08 appears as 0x8000 in the word.
    driver.Switch(2)->Set(SwitchPositions::Pos4);
    EXPECT_TRUE(waitUntil([&] { return unit.peer.state().word == 0x08U << 12; }));
}

// --- Exchanges ------------------------------------------------------------------

TEST(SwitchControlDriverExchange, TriesUpToThreeTimesAndTakesOnlyAGoodCompleteAnswer)
{
    // One PositionGet under one fault. PositionGet first writes to Expander2 and then reads from
    // it, so a fault can hit either exchange.
    struct Row
    {
        std::string what;
        std::string request; // the fault's request kind, "" for none
        std::string fault;
        unsigned expected; // what PositionGet returns: the contact byte, 255 for none
        std::vector<std::string> errors;
        std::vector<std::string> warnings;
        // For rows in which all three tries run into the time-out: 300 ms each instead of 2 s.
        bool shortWaits = false;
    };
    std::string const write = exchangeLine + "Expander2.Port1 (write) ";
    std::string const read = exchangeLine + "Expander2.Port1 (read) ";
    std::string const repetition = exchangeLine + "FAILED - repetition #";
    std::string const empty = "SwitchControlDriver PositionGet swCtl0 'positions' is EMPTY";
    // A third failure ends the exchange, so three errors go with only two repetition lines. Both
    // leading bytes are checked: a refusal begins with the right 0x06 but has 0x53 second, while
    // the wrong first byte 21 shows as 0x15. The time-out warning belongs to answers that began
    // but stayed short; complete silence is reported as an empty answer. In the split row the data
    // byte comes 300 ms late, well within the 2 s of testWaits.
    std::vector<Row> const rows{
        {"answered at once", "", "", 0x00, {}, {}},
        {"a read's data byte after its first two", "expander2.R", R"({"split": [2], "splitDelayMs": 300})", 0x00, {},
         {}},
        {"refused once", "expander2.W", R"({"refuse": true, "times": 1})", 0x00,
         {write + "FAILED - Answer ({0x06, 0x53}) wasn't 'ACK'."}, {repetition + "1"}},
        {"a wrong first byte twice", "expander2.W", R"({"firstByte": 21, "times": 2})", 0x00,
         {write + "FAILED - Answer ({0x15, 0x57}) wasn't 'ACK'.", write + "FAILED - Answer ({0x15, 0x57}) wasn't 'ACK'."},
         {repetition + "1", repetition + "2"}},
        {"silence", "expander2.R", R"({"silent": true})", 255,
         {read + "FAILED - Answer ({}) wasn't 'ACK'.", read + "FAILED - Answer ({}) wasn't 'ACK'.",
          read + "FAILED - Answer ({}) wasn't 'ACK'.", empty},
         {repetition + "1", repetition + "2"}, true},
        {"a good answer without its data", "expander2.R", R"({"data": ""})", 255,
         {read + "FAILED - answer ({0x06, 0x52}) doesn't match required length (3)",
          read + "FAILED - answer ({0x06, 0x52}) doesn't match required length (3)",
          read + "FAILED - answer ({0x06, 0x52}) doesn't match required length (3)", empty},
         {read + "FAILED - waiting for answer (300ms) timed out", repetition + "1",
          read + "FAILED - waiting for answer (300ms) timed out", repetition + "2",
          read + "FAILED - waiting for answer (300ms) timed out"},
         true},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.what);
        LogLines log;
        // A new peer for each row, so a fault without "times" can't reach into the next one.
        SwitchUnit unit;
        auto& driver = unit.make(row.shortWaits ? shortAnswerWaits() : testWaits());
        // Set after the driver is made, so the fault meets the exchanges of PositionGet and not
        // the driver's start.
        if (!row.request.empty()) {
            unit.peer.fault(row.request, row.fault);
        }
        log.clear();
        // The function passed in returns the raw contact byte. When no byte could be read it has
        // nothing to convert, and PositionGet returns 255.
        EXPECT_EQ(driver.PositionGet([](unsigned byte) { return byte; }), row.expected);
        EXPECT_EQ(log.texts("error"), row.errors) << log.output();
        EXPECT_EQ(log.texts("warning"), row.warnings) << log.output();
        // A successful read is logged once with all three bytes, also when they arrived in two
        // parts or the write before it had to be repeated.
        if (row.errors.empty()) {
            EXPECT_EQ(log.count(read + "answer received ({0x06, 0x52, 0x00})"), 1U) << log.output();
        }
    }
}

TEST(SwitchControlDriverExchange, ASilentUnitCostsThreeAnswerWaitsPerExchange)
{
    SwitchUnit unit;
    auto& driver = unit.make(shortAnswerWaits());
    // Without "times" the fault lasts, so every try of the exchange meets silence.
    unit.peer.fault("expander1.W", R"({"silent": true})");
    unit.peer.clear();
    auto const start = std::chrono::steady_clock::now();
    // A failed exchange returns an empty answer; it doesn't throw.
    EXPECT_TRUE(Access::exchange(driver, "Expander1 (write)", Messages::MessageWrite(Slave::Expander1, 0, {0x02}))
                    .empty());
    // Three tries of 30 polls at 10 ms make 900 ms. There is only a lower bound, as a loaded
    // machine may take longer.
    EXPECT_GE(elapsedSince(start), 900ms);
    // The peer saw all three tries, so each repetition sends the frame again and doesn't just go
    // on waiting.
    EXPECT_EQ(unit.peer.frames().size(), 3U);
}

TEST(SwitchControlDriverExchange, BytesOutsideAnExchangeAreLoggedAsUnexpected)
{
    LogLines log;
    SwitchUnit unit;
    auto& driver = unit.make();
    std::string const line = "SwitchControlDriver operator() swCtl0 unexpected msg ({0x01, 0xff}) received";
    // Sent with no exchange running, so no one is waiting for these bytes.
    unit.peer.send({0x01, 0xFF});
    EXPECT_TRUE(waitUntil([&] { return log.count(line) == 1; })) << log.output();
    // Also once an exchange has had its answer.
    EXPECT_EQ(driver.PositionGet([](unsigned byte) { return byte; }), 0U);
    // The log isn't cleared in between, so the second message brings the count to 2.
    unit.peer.send({0x01, 0xFF});
    EXPECT_TRUE(waitUntil([&] { return log.count(line) == 2; })) << log.output();
}

TEST(SwitchControlDriverExchange, AFrameWithoutCommandOrLengthIsAProgrammingError)
{
    SwitchUnit unit;
    auto& driver = unit.make();
    unit.peer.clear();
    // Six bytes end just before the command at index 6. The second frame has its command there,
    // 0x52 for a read, but ends before the length that tells how long the answer must be.
    EXPECT_THROW(Access::exchange(driver, "short", {0x02, 0x00, 0x07, 0x03, 0x23, 0x00}), std::out_of_range);
    EXPECT_THROW(Access::exchange(driver, "read", {0x02, 0x00, 0x07, 0x03, 0x23, 0x00, 0x52, 0x00}),
                 std::out_of_range);
    // The exception comes before anything is sent, so the unit never sees a malformed frame.
    EXPECT_TRUE(unit.peer.frames().empty());
}

// --- Checks -----------------------------------------------------------------------

TEST(SwitchControlDriverChecks, OutputBitsReadBackOtherThanCommandedAreAnError)
{
    LogLines log;
    SwitchUnit unit;
    auto& driver = unit.make();
    ASSERT_TRUE(driver.TryCreateSwCtrlSwDrv(0, SwitchType::SMA_Drum, SwitchUse::switcher));
    // Sets up the expanders without the rest of Init. The test then runs the cycles itself, which
    // makes the number of frames and lines predictable.
    Access::expanders(driver);
    // The low byte comes first: "0500" reads as 5, while Pos1 of this drum switch commands 1. The
    // fault applies to the next read only.
    unit.peer.fault("expander1.R", R"({"data": "0500", "times": 1})");
    driver.Switch(0)->Set(SwitchPositions::Pos1);
    log.clear();
    Access::cycle(driver);
    // The difference is reported with both values, and it is the only error of the cycle.
    EXPECT_EQ(log.texts("error"),
              std::vector<std::string>{"SwitchControlDriver PositionsCommandedCheck_ swCtl0 FAILED - commanded "
                                       "value(s) read back from hw (5) aren't equal to required value(s) (1)"});
}

TEST(SwitchControlDriverChecks, ContactsAreComparedWithThePositionOfTheCommandedPattern)
{
    // Both rows command the same positions; only the behaviour of the simulated contacts differs.
    struct Row
    {
        std::string what;
        std::string scenario;
        std::vector<SwitchPositions> sets;
        std::vector<std::string> errors;
    };
    // N_Radiall drives position 1 with 0x02, position 2 with 0x01 and
    // releases with 0x03.
    std::string const following = R"({"switches": [{"patterns": {"1": 2, "2": 1}, "delayMs": 0}]})";
    // Without patterns the contact reacts to nothing, whatever is commanded.
    std::string const stuck = R"({"switches": [{"patterns": {}, "delayMs": 0}]})";
    // 255 stands for a contact reading that matches no position. The required position is appended
    // by each row.
    std::string const mismatch = "SwitchControlDriver PositionsCurrentCheck_ swCtl0:sw0 positionCurrent (255) isn't "
                                 "equal to positionRequired (";
    std::vector<Row> const rows{
        {"contacts that follow, release cycles included", following, {SwitchPositions::Pos1, SwitchPositions::Pos2},
         {}},
        {"a stuck contact", stuck, {SwitchPositions::Pos1, SwitchPositions::Pos2}, {mismatch + "1)", mismatch + "2)"}},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.what);
        LogLines log;
        SwitchUnit unit(row.scenario);
        auto& driver = unit.make();
        ASSERT_TRUE(driver.TryCreateSwCtrlSwDrv(0, SwitchType::N_Radiall, SwitchUse::switcher));
        Access::expanders(driver);
        // A position of this switch takes two cycles, its pattern and then the release, so two
        // positions give the four words checked below.
        for (auto const position : row.sets) {
            driver.Switch(0)->Set(position);
            Access::cycle(driver); // the position's pattern
            Access::cycle(driver); // the release
        }
        // The words are the same for the stuck contact: a failed check is reported but changes
        // nothing in what is commanded.
        EXPECT_EQ(outputWords(unit.peer.frames()), (std::vector<unsigned>{0x02, 0x03, 0x01, 0x03}));
        // One error per position, not per cycle. The release pattern 0x03 is also that of Pos0,
        // yet a release must not be checked as if Pos0 had been requested.
        EXPECT_EQ(log.texts("error"), row.errors) << log.output();
    }
}

// --- Robustness ---------------------------------------------------------------------

TEST(SwitchControlDriverRobustness, DestructionEndsAnAnswerWaitAtOnce)
{
    LogLines log;
    SwitchUnit unit;
    // The default options instead of the short test waits, so that a quick end can be put down to
    // the destruction and not to a short time-out.
    auto& driver = unit.make(SwitchControlDriverOptions{});
    ASSERT_TRUE(driver.TryCreateSwCtrlSwDrv(0, SwitchType::SMA_Drum, SwitchUse::switcher));
    driver.Init();
    // Silenced only after Init, which needs the unit's answers to finish.
    unit.peer.fault("any", R"({"silent": true})");
    unit.peer.clear();
    driver.Switch(0)->Set(SwitchPositions::Pos2);
    // Once a frame has arrived and stays unanswered, the driver is inside an answer wait, the
    // moment this test needs.
    ASSERT_TRUE(waitUntil([&] { return !unit.peer.frames().empty(); }));
    auto const start = std::chrono::steady_clock::now();
    // Destroys the driver; the reference `driver` must not be used from here on.
    unit.driver.reset();
    EXPECT_LT(elapsedSince(start), 2s);
    EXPECT_EQ(log.count("SwitchControlDriver ~SwitchControlDriver Join '_thread'"), 1U);
    // Just the first try: the destruction also stops the repetitions that silence would otherwise
    // cause.
    EXPECT_EQ(unit.peer.frames().size(), 1U);
}

TEST(SwitchControlDriverRobustness, DestructionDuringTheStartOfASilentUnitReturnsAtOnce)
{
    LogLines log;
    // Silent from the beginning through the scenario, so that Init itself gets stuck in its first
    // exchange.
    SwitchUnit unit(R"({"faults": {"any": {"silent": true}}})");
    auto& driver = unit.make(SwitchControlDriverOptions{});
    ASSERT_TRUE(driver.TryCreateSwCtrlSwDrv(0, SwitchType::SMA_Drum, SwitchUse::switcher));
    unit.peer.clear();
    // Init would block the test here, so it runs in a thread of its own while the test destroys
    // the driver.
    std::thread starting([&driver] { driver.Init(); });
    ASSERT_TRUE(waitUntil([&] { return !unit.peer.frames().empty(); }));
    auto const start = std::chrono::steady_clock::now();
    unit.driver.reset();
    EXPECT_LT(elapsedSince(start), 2s);
    // Joined before the checks, so that Init has really returned and can't send or log anything
    // afterwards.
    starting.join();
    EXPECT_EQ(unit.peer.frames().size(), 1U);
    // An interrupted start must not power the switches, whose outputs were never set.
    EXPECT_TRUE(unit.peer.ttlIo().empty());
    EXPECT_EQ(log.count("SwitchControlDriver Init swCtl0 DONE"), 0U);
}

TEST(SwitchControlDriverRobustness, ACycleThatThrowsIsLoggedOnceAndTheNextCyclesStillCommand)
{
    LogLines log;
    SwitchUnit unit;
    // Three throws, which are used up only while a value is queued. Init therefore passes
    // undisturbed, and the exceptions begin with the Set below.
    ScriptedSwitchDriverFactory const throwing(3);
    auto& driver = unit.make(testWaits(), &throwing);
    ASSERT_TRUE(driver.TryCreateSwCtrlSwDrv(0, SwitchType::SMA_Drum, SwitchUse::switcher));
    driver.Init();
    EXPECT_EQ(log.count("SwitchControlDriver Init swCtl0 DONE"), 1U);
    // The scripted driver hands on the plain number, so 5 becomes the word itself for switch 0. A
    // throw leaves the value in the queue, so the cycle after the three failures still finds it.
    driver.Switch(0)->Set(static_cast<SwitchPositions>(5));
    EXPECT_TRUE(waitUntil([&] { return unit.peer.state().word == 5U; }));
    // Three cycles threw but one line is expected, since repeats within a minute are held back.
    EXPECT_EQ(log.texts("error"),
              std::vector<std::string>{"(1min) SwitchControlDriver _NextMessageThreadFunction swCtl0 Exception "
                                       "occurred - contacts jammed"});
}

TEST(SwitchControlDriverRobustness, ACycleExceptionIsLoggedAgainOnlyAfterAMinuteAndPerDriver)
{
    // Installed before the drivers exist. The minute then passes only when the test advances the
    // clock, however long the cycles take.
    SteppedClock clock;
    ScopedMonotonicClock const installed(clock);
    LogLines log;
    SwitchUnit unit;
    SwitchUnit other;
    ScriptedSwitchDriverFactory const scripted;
    auto& driver = unit.make(testWaits(), &scripted);
    auto& otherDriver = other.make(testWaits(), &scripted);
    for (auto* d : {&driver, &otherDriver}) {
        ASSERT_TRUE(d->TryCreateSwCtrlSwDrv(0, SwitchType::SMA_Drum, SwitchUse::switcher));
        d->Init();
    }
    // Reaches the scripted driver behind the interface, which alone offers throwNext.
    auto const throwing = [](SwitchControlDriver& d) {
        return std::dynamic_pointer_cast<ScriptedSwitchDriver>(d.Switch(0));
    };
    auto const exceptionLines = [&](std::string const& name) {
        return log.count("(1min) SwitchControlDriver _NextMessageThreadFunction " + name +
                         " Exception occurred - contacts jammed");
    };
    // Both drivers are named swCtl0 here; the lines tell them apart by count.
    auto const runThrowing = [&](SwitchControlDriver& d, SwUnitPeer& peer, unsigned position) {
        // Armed before the value is queued, so the first two cycles that find it throw and the
        // third commands it. Each call needs a new position, or the word left by the previous call
        // would end the wait at once.
        throwing(d)->throwNext(2);
        d.Switch(0)->Set(static_cast<SwitchPositions>(position));
        return waitUntil([&] { return peer.state().word == position; });
    };
    ASSERT_TRUE(runThrowing(driver, unit.peer, 1));
    EXPECT_EQ(exceptionLines("swCtl0"), 1U);
    // Two more exceptions without a step of the clock: the count stays at 1.
    ASSERT_TRUE(runThrowing(driver, unit.peer, 2));
    EXPECT_EQ(exceptionLines("swCtl0"), 1U) << "within the minute";
    ASSERT_TRUE(runThrowing(otherDriver, other.peer, 3));
    EXPECT_EQ(exceptionLines("swCtl0"), 2U) << "another driver has a gate of its own";
    // One second more than the minute, so the first driver may log again and the count goes from 2
    // to 3.
    clock.advance(std::chrono::seconds(61));
    ASSERT_TRUE(runThrowing(driver, unit.peer, 4));
    EXPECT_EQ(exceptionLines("swCtl0"), 3U) << "a minute later";
}

TEST(SwitchControlDriverRobustness, OnlyTheLowSixBitsOfAValueReachTheWord)
{
    SwitchUnit unit;
    ScriptedSwitchDriverFactory const scripted;
    auto& driver = unit.make(testWaits(), &scripted);
    ASSERT_TRUE(driver.TryCreateSwCtrlSwDrv(0, SwitchType::SMA_Drum, SwitchUse::switcher));
    ASSERT_TRUE(driver.TryCreateSwCtrlSwDrv(1, SwitchType::SMA_Drum, SwitchUse::switcher));
    // 0x41 keeps only 0x01. Unmasked, its bit 6 would fall into the field of switch 1, and 0xFF
    // would likewise spill into that of switch 2.
    driver.Switch(0)->Set(static_cast<SwitchPositions>(0x41));
    driver.Switch(1)->Set(static_cast<SwitchPositions>(0xFF));
    // One cycle takes a value from both switches and sends them as one word: 0x01 | 0xFC0 = 0xFC1.
    Access::cycle(driver);
    EXPECT_EQ(outputWords(unit.peer.frames()), std::vector<unsigned>{0x01 | (0x3F << 6)});
}

TEST(SwitchControlDriverRobustness, AfterTheUnitClosedTheConnectionTheNextCycleSucceeds)
{
    LogLines log;
    SwitchUnit unit;
    auto& driver = unit.make();
    ASSERT_TRUE(driver.TryCreateSwCtrlSwDrv(0, SwitchType::SMA_Drum, SwitchUse::switcher));
    driver.Init();
    // Set after Init, so the closing hits the first write that commands a position, and only that
    // one.
    unit.peer.fault("expander1.W", R"({"close": true, "times": 1})");
    driver.Switch(0)->Set(SwitchPositions::Pos1);
    // Allows 20 s because the driver has to notice the lost connection and open another before the
    // write gets through.
    ASSERT_TRUE(waitUntil([&] { return unit.peer.state().word == 0x01U; }, 20s)) << log.output();
    EXPECT_EQ(unit.peer.command("CONNS"), "2 1");

    std::string const done = "SwitchControlDriver _SwitchesUpdate swCtl0 updating expander(s) with (0x2) - DONE";
    // The peer holds the new word before the driver has finished its cycle. Waiting for the
    // driver's own line keeps the rest of that cycle from landing in the log after it is cleared.
    ASSERT_TRUE(waitUntil([&] {
        return log.count("SwitchControlDriver _SwitchesUpdate swCtl0 updating expander(s) with (0x1) - DONE") == 1;
    }));
    log.clear();
    driver.Switch(0)->Set(SwitchPositions::Pos2);
    ASSERT_TRUE(waitUntil([&] { return log.count(done) == 1; })) << log.output();
    EXPECT_EQ(unit.peer.state().word, 0x02U);
    EXPECT_TRUE(log.texts("error").empty()) << log.output();
    // The drum switch has no contacts to read back, so its check is skipped with a warning in each
    // cycle that commands it.
    EXPECT_EQ(log.texts("warning"), std::vector<std::string>{"SwitchControlDriver PositionsCurrentCheck_ swCtl0:sw0 "
                                                             "IGNORED - isn't readable"});
}

// --- Interface reset ----------------------------------------------------------------

namespace {

// The path as the driver is given it. The sandbox places the file under its own root, and the
// error lines show that inner path.
std::string const passwordFile = "/etc/velmora/switchControl/interfacePassword";
// Two characters that no other text of the log or the sandbox's path holds.
std::string const password = "#~";

} // namespace

TEST(SwitchControlDriverResetHw, SendsThePasswordFromItsFileAndTheRestartWithoutLoggingThePassword)
{
    kx::testing::SandboxRoot sandbox;
    // The line break at the end isn't counted as part of the password, which must have exactly two
    // characters.
    sandbox.writeFile(passwordFile, password + "\n");
    ASSERT_EQ(::chmod(sandbox.inside(passwordFile).c_str(), 0600), 0);
    LogLines log;
    // The password is put into the JSON text as it is, so it must not contain characters that need
    // escaping there. The echo makes the unit send it back, which tests the masking of received
    // text too.
    SwitchUnit unit(R"({"interface": {"password": ")" + password + R"(", "echo": true}})");
    SwitchControlDriverOptions options = shortAnswerWaits();
    options.interfacePasswordFile = passwordFile;
    auto& driver = unit.make(options);

    // A connection of its own to the interface port, apart from the one the expanders use. Its
    // ownership passes to the reset.
    auto connection = unit.telnet.Create("swCtl0", "Interface", "fe80::1", unit.peer.interfacePort(), nullptr);
    EXPECT_TRUE(Access::resetHw(driver, std::move(connection))) << log.output();
    // Any bytes count as the answer to a line: the rest of the password's
    // answer may be what ends the wait after the restart line, before the
    // unit has read that line.
    EXPECT_TRUE(waitUntil([&] { return unit.peer.interfaceLines() == std::vector<std::string>{password, "r"}; }))
        << ::testing::PrintToString(unit.peer.interfaceLines());
    // The log spells the carriage return as a backslash and an r in lines about writing, whereas
    // the received lines further down hold the real character.
    EXPECT_EQ(log.count("SwitchControlDriver _ResetHW swCtl0 write password (**\\r)"), 1U) << log.output();
    EXPECT_EQ(log.count("SwitchControlDriver _ResetHW swCtl0 write restartInterface (r\\r)"), 1U);
    auto const received = startingWith(log.texts("info"), "SwitchControlDriver operator() swCtl0 received='");
    // Without a received line the search for the masked echo would have nothing to examine.
    EXPECT_FALSE(received.empty());
    // The unit echoes the password (in whatever chunk the reads cut): the lines
    // show it masked, and no library's trace shows it as text or as bytes.
    for (auto const& text : log.texts()) {
        EXPECT_EQ(text.find(password), std::string::npos) << text;
    }
    EXPECT_EQ(log.output().find(password), std::string::npos) << log.output();
    // The same two characters as hex digits, the form in which a trace of bytes would show them.
    EXPECT_EQ(log.output().find("237e"), std::string::npos) << log.output();
    EXPECT_EQ(std::count_if(received.begin(), received.end(),
                            [](auto const& text) { return text.find("**\r") != std::string::npos; }),
              1)
        << log.output();
}

// Each row has to fail before anything is written to the unit.
TEST(SwitchControlDriverResetHw, APasswordFileOthersMayReadOrWithoutTwoCharactersSendsNothing)
{
    struct Row
    {
        std::string what;
        std::string content; // "" with mode 0: no file
        mode_t mode;
        std::string error;
    };
    // The permissions are refused for a single bit too many: 0640 lets the group read, 0602 lets
    // others write, and both give the same message. A blank doesn't count as a printable character
    // here.
    std::vector<Row> const rows{
        {"readable by its group", password, 0640, "may be read by others than its owner"},
        {"writable by others", password, 0602, "may be read by others than its owner"},
        {"no file", "", 0, "can't be read"},
        {"three characters", "abc", 0600, "doesn't hold two printable characters"},
        {"a blank", "a ", 0600, "doesn't hold two printable characters"},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.what);
        // A new sandbox for each row, so the row without a file doesn't find the one written
        // before.
        kx::testing::SandboxRoot sandbox;
        if (row.mode != 0) {
            sandbox.writeFile(passwordFile, row.content);
            ASSERT_EQ(::chmod(sandbox.inside(passwordFile).c_str(), row.mode), 0);
        }
        LogLines log;
        SwitchUnit unit;
        SwitchControlDriverOptions options = shortAnswerWaits();
        options.interfacePasswordFile = passwordFile;
        auto& driver = unit.make(options);
        auto connection = unit.telnet.Create("swCtl0", "Interface", "fe80::1", unit.peer.interfacePort(), nullptr);
        EXPECT_FALSE(Access::resetHw(driver, std::move(connection)));
        // Exactly one error, naming the file by its path inside the sandbox and giving the reason.
        EXPECT_EQ(log.texts("error"),
                  std::vector<std::string>{"SwitchControlDriver _ResetHW swCtl0 FAILED - interface password file '" +
                                           sandbox.inside(passwordFile) + "' " + row.error});
        EXPECT_TRUE(unit.peer.interfaceLines().empty());
        // Only these rows hold the distinctive password; "abc" or "a " could turn up in ordinary
        // log text and fail the search by chance.
        if (row.content == password) {
            for (auto const& text : log.texts()) {
                EXPECT_EQ(text.find(password), std::string::npos) << text;
            }
        }
    }
}

TEST(SwitchControlDriverResetHw, ASilentInterfaceEndsTheResetAfterTheAnswerTimeOut)
{
    kx::testing::SandboxRoot sandbox;
    sandbox.writeFile(passwordFile, password);
    // Reading by the owner is enough; the file needn't be writable. It also has no line break at
    // its end, which is accepted as well.
    ASSERT_EQ(::chmod(sandbox.inside(passwordFile).c_str(), 0400), 0);
    LogLines log;
    SwitchUnit unit(R"({"interface": {"silent": true}})");
    SwitchControlDriverOptions options = shortAnswerWaits();
    options.interfacePasswordFile = passwordFile;
    auto& driver = unit.make(options);
    auto connection = unit.telnet.Create("swCtl0", "Interface", "fe80::1", unit.peer.interfacePort(), nullptr);
    EXPECT_FALSE(Access::resetHw(driver, std::move(connection)));
    // The time-out is again 30 polls of 10 ms, here spent waiting for the unit to speak first.
    EXPECT_EQ(log.texts("error"), std::vector<std::string>{"SwitchControlDriver _ResetHW swCtl0 FAILED - waiting for "
                                                           "the unit's first bytes (300ms) timed out"});
    // The password is held back until the unit has sent something, so a silent interface never
    // receives it.
    EXPECT_TRUE(unit.peer.interfaceLines().empty());
}

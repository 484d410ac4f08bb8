/*
 * Drives the fake connection and the engine behind it as a client would: register both callbacks,
 * start, send, then look at what was captured or called back. Answers arrive on another thread
 * than the sender's, so tests call sync() or wait before they check. With a ManualClock, delays
 * and periodic streams move only when the test advances it. Tests of blocking and of real delays
 * use a SteadyClock, with latches or time limits to fix the order of events. The last tests look
 * at the engine's command log and at a plain sink in place of the connection.
 */
#include <future>
#include <latch>
#include <stdexcept>

#include <gtest/gtest.h>

#include "SimFixture.h"
#include "kx/testing/Wait.h"
#include "tarvel/system/test/LoggingFixture.h"

using namespace kxmbsim;
using namespace kxmbsim::test;
using namespace std::chrono_literals;
using kx::testing::waitUntil;
using Direction = FakeShmConnection::Direction;
using tarvel::system::test::LoggingFixture;

namespace {

// The default clock is made anew for each call, so tests never share one. A test that has to
// advance time passes its own clock and keeps a pointer to it.
std::shared_ptr<Engine> demoEngine(std::shared_ptr<IClock> clock = std::make_shared<ManualClock>())
{
    EngineOptions options;
    options.scenario = demoScenario();
    options.models = demoRegistry();
    options.clock = std::move(clock);
    return std::make_shared<Engine>(std::move(options));
}

// Returns the message of the std::runtime_error that f throws. If f throws nothing, the fixed text
// makes the caller's comparison fail readably; exceptions of other types pass through to the test.
std::string errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no std::runtime_error";
}

// Follows one counter through the whole test: 0, 1, then 2 to 59999 refused, 60000, back to 0, 1,
// and 2 after a restart.
TEST(FakeShmConnection, NumbersLikeTheRealConnection)
{
    FakeShmConnection connection(demoEngine());
    // A send before the start is turned down without using a number, which the 0 after the start
    // shows.
    EXPECT_EQ(connection.sendCmd("#6", 4), std::nullopt) << "before initPvAndStart";
    connection.initAck([](kxsharedmemory::ReceivedBuffer) {});
    connection.initPvAndStart([](kxsharedmemory::ReceivedBuffer) {});
    EXPECT_EQ(connection.sendCmd("#6", 4), 0u) << "nothing consumed before the start";
    EXPECT_EQ(connection.sendCmd("#6", 4), 1u);

    // Refused attempts use up their numbers: 2 ... 59999.
    {
        LoggingFixture logs;
        // Numbers 0 and 1 are gone, so 59998 refusals take 2 to 59999 and leave 60000, the highest
        // number, for the next send.
        connection.refuseSends(59998);
        for (unsigned i = 0; i < 59998; ++i) {
            ASSERT_EQ(connection.sendCmd("#6", 4), std::nullopt);
        }
        EXPECT_NE(logs.output().find(" with cmdNr 59999"), std::string::npos);
    }
    EXPECT_EQ(connection.sendCmdBinary(3, nullptr, 0, 4), 60000u);
    EXPECT_EQ(connection.sendCmd("#6", 4), 0u) << "wraps after 60000";

    // The exception comes before a number is taken: the last number was 0 and the next send gets
    // 1.
    EXPECT_THROW(connection.sendCmd(std::string(1014, 'x'), 4), std::invalid_argument);
    EXPECT_EQ(connection.sendCmd("#6", 4), 1u) << "a text too long uses no number";

    connection.stop();
    EXPECT_EQ(connection.sendCmd("#6", 4), std::nullopt) << "after stop";
    // Starting again after stop() goes on counting from where it was, at 2, and does not begin at
    // 0.
    connection.initPvAndStart([](kxsharedmemory::ReceivedBuffer) {});
    EXPECT_EQ(connection.sendCmd("#6", 4), 2u);

    // Only accepted sends are captured, across the stop and restart: numbers 0, 1, 60000, 0, 1 and
    // 2. Index 2 is therefore the binary command and index 3 the first one after the wrap.
    const auto sent = decodeAll(connection.captured(Direction::Command));
    ASSERT_EQ(sent.size(), 6u);
    EXPECT_EQ(sent[0].channel, 4u);
    EXPECT_EQ(sent[0].dataType, 0u);
    // The connection adds the line end to a text command; the caller passes the bare text.
    EXPECT_EQ(joinedText({sent[0]}), "#6\r\n");
    EXPECT_EQ(sent[2].msgCnt, 60000u);
    EXPECT_EQ(sent[2].dataType, 3u);
    EXPECT_EQ(sent[3].msgCnt, 0u);
}

// The acknowledgement callback blocks until the send has returned. If it ran on the sender's
// thread, the two would wait for each other and the time limit below would expire.
TEST(FakeShmConnection, NeverDeliversOnTheSendersThread)
{
    FakeShmConnection connection(demoEngine(std::make_shared<SteadyClock>()));
    std::latch sendReturned(1);
    std::promise<std::thread::id> ackThread;
    std::atomic<bool> acked{false};
    connection.initAck([&](kxsharedmemory::ReceivedBuffer) {
        // A promise can be set only once, so a further acknowledgement must leave before
        // set_value.
        if (acked.exchange(true)) {
            return;
        }
        ackThread.set_value(std::this_thread::get_id());
        // Delivered inside sendCmd, this would keep sendCmd from returning.
        sendReturned.wait();
    });
    connection.initPvAndStart([](kxsharedmemory::ReceivedBuffer) {});

    std::promise<std::thread::id> senderThread;
    // The send runs on a thread of its own so that the test can give up after five seconds when it
    // blocks.
    auto sending = std::async(std::launch::async, [&] {
        senderThread.set_value(std::this_thread::get_id());
        return connection.sendCmd("#6", 4);
    });
    const bool returned = sending.wait_for(5s) == std::future_status::ready;
    // Released before the assertion: on failure the test returns, and the destructor of the
    // std::async future waits for its thread, which would hang if the callback still blocked.
    sendReturned.count_down();
    ASSERT_TRUE(returned) << "sendCmd waited for its own acknowledgement";
    EXPECT_EQ(sending.get(), 0u);
    auto acker = ackThread.get_future();
    ASSERT_EQ(acker.wait_for(5s), std::future_status::ready);
    const auto ackerId = acker.get();
    EXPECT_NE(ackerId, senderThread.get_future().get());
    // The acknowledging thread must be neither the sender's nor the test's own.
    EXPECT_NE(ackerId, std::this_thread::get_id());
}

// Both callbacks write into one list, so the list shows the order across the acknowledgement and
// status sides. The mutex guards it because the callbacks run on other threads than the test.
TEST(FakeShmConnection, AcksOfACommandComeBeforeTheStatusItCauses)
{
    auto clock = std::make_shared<ManualClock>();
    auto engine = demoEngine(clock);
    FakeShmConnection connection(engine);
    std::mutex mutex;
    std::vector<std::pair<char, unsigned>> order; // 'a' ack / 's' status, dataType
    connection.initAck([&](kxsharedmemory::ReceivedBuffer b) {
        std::lock_guard lock(mutex);
        order.emplace_back('a', decode(b).dataType);
    });
    connection.initPvAndStart([&](kxsharedmemory::ReceivedBuffer b) {
        std::lock_guard lock(mutex);
        order.emplace_back('s', decode(b).dataType);
    });

    // Two transistor entries with a mode: two reports follow the answer,
    // even when the answer itself is held back.
    std::vector<std::uint8_t> command = commandHeader(kMajorAmp, kDemoType, 1, 2, kDemoCommandSize);
    // The zeros leave the set bytes of the outputs at 0, so the command touches only the DACs.
    command.resize(kDemoCommandSize, 0);
    for (unsigned d = 0; d < 2; ++d) {
        // For d = 1 these are bytes 51 (set), 52 (first value byte) and 56 (mode). The model asks
        // for a report only if both the set byte and the mode are nonzero.
        command[45 + 6 * d] = 1;
        command[45 + 6 * d + 1] = 0x10;
        command[45 + 6 * d + 5] = 9;
    }
    Fault delay;
    delay.kind = FaultKind::DelayAck;
    delay.delay = 100ms;
    engine->addFault(delay);
    connection.sendCmdBinary(4, command.data(), static_cast<unsigned>(command.size()), 4);
    // After sync() the command has been served, so an empty list means the reports are being held
    // back and not merely late.
    ASSERT_TRUE(engine->sync());
    {
        std::lock_guard lock(mutex);
        EXPECT_TRUE(order.empty()) << "reports wait for the delayed answer";
    }
    clock->advance(100ms);
    ASSERT_TRUE(engine->sync());
    std::lock_guard lock(mutex);
    // One answer of type 4 first, then a type 5 report for each of the two DAC entries.
    EXPECT_EQ(order, (std::vector<std::pair<char, unsigned>>{{'a', 4}, {'s', 5}, {'s', 5}}));
}

// Leaves an answer pending when the connection stops, then triggers each source of messages: the
// delayed answer, process values and a log text. Neither the callbacks nor the captures may see
// them.
TEST(FakeShmConnection, DeliversNothingAfterStop)
{
    auto clock = std::make_shared<ManualClock>();
    auto engine = demoEngine(clock);
    FakeShmConnection connection(engine);
    std::atomic<int> calls{0};
    connection.initAck([&](kxsharedmemory::ReceivedBuffer) { ++calls; });
    connection.initPvAndStart([&](kxsharedmemory::ReceivedBuffer) { ++calls; });

    Fault delay;
    delay.kind = FaultKind::DelayAck;
    delay.delay = 10ms;
    engine->addFault(delay);
    connection.sendCmd("#6", 4);
    // Lets the engine serve the command before stop(), so that its delayed answer is really
    // outstanding at that moment.
    ASSERT_TRUE(engine->sync());
    connection.stop();

    clock->advance(10ms);
    engine->emitProcessValues();
    engine->emitLogText("late");
    ASSERT_TRUE(engine->sync());
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(connection.captured(Direction::Ack).empty());
    EXPECT_TRUE(connection.captured(Direction::Status).empty());
}

// Once stop() has returned, a client may destroy what its callbacks use. This holds only if stop()
// waits for a callback that is already running.
TEST(FakeShmConnection, StopWaitsForARunningCallback)
{
    auto engine = demoEngine(std::make_shared<SteadyClock>());
    FakeShmConnection connection(engine);
    std::latch inCallback(1);
    std::latch release(1);
    std::atomic<bool> callbackEnded{false};
    connection.initAck([&](kxsharedmemory::ReceivedBuffer) {});
    connection.initPvAndStart([&](kxsharedmemory::ReceivedBuffer) {
        inCallback.count_down();
        release.wait();
        // Set as the callback's last act, so finding it true after stop() proves that the callback
        // ran to its end.
        callbackEnded = true;
    });
    engine->emitLogText("one");
    // Without this wait stop() could come before the callback starts and would have nothing to
    // wait for.
    inCallback.wait();
    auto stopping = std::async(std::launch::async, [&] { connection.stop(); });
    // Still blocked after 100 ms, because the callback cannot end before the latch is released.
    EXPECT_EQ(stopping.wait_for(100ms), std::future_status::timeout);
    release.count_down();
    ASSERT_EQ(stopping.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(callbackEnded);
}

// In this mode a send waits for its acknowledgement callback, but no longer than the given limit.
// The limit keeps a callback that itself waits for the sender from blocking both for good.
TEST(FakeShmConnection, EarlyAckModeReturnsOnceTheCallbackHasReturnedOrItsLimitHasPassed)
{
    auto engine = demoEngine(std::make_shared<SteadyClock>());
    FakeShmConnection connection(engine);
    std::atomic<bool> handled{false};
    std::atomic<bool> block{false};
    std::latch release(1);
    connection.initAck([&](kxsharedmemory::ReceivedBuffer) {
        if (block) {
            release.wait();
        }
        // The pause comes before the flag is set, so a send that did not wait would most likely
        // return with the flag still false.
        std::this_thread::sleep_for(20ms);
        handled = true;
    });
    connection.initPvAndStart([](kxsharedmemory::ReceivedBuffer) {});
    connection.setEarlyAck(true, 5s);

    // A callback that returns: the send returns after it, well before the limit.
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(connection.sendCmd("#6", 4), 0u);
    EXPECT_TRUE(handled) << "the send returned before the callback";
    // Four seconds is below the five-second limit, so the callback's return ended the wait and not
    // the limit.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);

    // A callback that waits for the sender: the send returns at the limit.
    handled = false;
    // Set before the send, since the callback reads it on another thread as soon as the
    // acknowledgement arrives.
    block = true;
    connection.setEarlyAck(true, 200ms);
    start = std::chrono::steady_clock::now();
    ASSERT_EQ(connection.sendCmd("#6", 4), 1u);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
    EXPECT_FALSE(handled);
    release.count_down();
    // The released callback must finish before the flag is reset below; otherwise its late write
    // could pass for the third send's callback.
    EXPECT_TRUE(waitUntil([&] { return handled.load(); }));

    // Out of the mode the send returns at once again.
    handled = false;
    block = false;
    connection.setEarlyAck(false);
    ASSERT_EQ(connection.sendCmd("#6", 4), 2u);
    EXPECT_TRUE(waitUntil([&] { return handled.load(); }));
}

// A slow send stays inside the call for a while, which gives a second thread time to enter. Such
// an overlap is counted but not prevented.
TEST(FakeShmConnection, SlowSendModeCountsSendCallsThatRunIntoEachOther)
{
    FakeShmConnection connection(demoEngine());
    connection.initAck([](kxsharedmemory::ReceivedBuffer) {});
    connection.initPvAndStart([](kxsharedmemory::ReceivedBuffer) {});
    connection.setSlowSend(100ms);

    connection.sendCmd("#6", 4);
    connection.sendCmd("debug", 5);
    // Two sends from one thread cannot overlap, so slowness alone does not raise the count.
    EXPECT_EQ(connection.overlappingSends(), 0u) << "one after the other";

    // Each thread arrives and waits for the other, so both enter their send at nearly the same
    // time, well within the 100 ms.
    std::latch go(2);
    auto first = std::async(std::launch::async, [&] {
        go.arrive_and_wait();
        return connection.sendCmd("#6", 4);
    });
    auto second = std::async(std::launch::async, [&] {
        go.arrive_and_wait();
        const std::uint8_t none = 0;
        return connection.sendCmdBinary(3, &none, 0, 4);
    });
    EXPECT_TRUE(first.get().has_value());
    EXPECT_TRUE(second.get().has_value());
    // Two calls that meet count as one overlap, not one for each call.
    EXPECT_EQ(connection.overlappingSends(), 1u);
    EXPECT_EQ(connection.captured(Direction::Command).size(), 4u) << "overlapping sends are still sent";
}

// The callbacks are fixed from the start until stop(), and an exception from one of them must not
// end delivery.
TEST(FakeShmConnection, RefusesCallbacksReplacedWhileReceivingAndSurvivesThrowingOnes)
{
    auto engine = demoEngine();
    FakeShmConnection connection(engine);
    std::atomic<int> calls{0};
    connection.initAck([&](kxsharedmemory::ReceivedBuffer) {
        // Only the first acknowledgement throws. The second call, and so the count of 2, shows
        // that the delivering thread lived on.
        if (++calls == 1) {
            throw std::runtime_error("first one fails");
        }
    });
    connection.initPvAndStart([](kxsharedmemory::ReceivedBuffer) {});
    EXPECT_EQ(errorOf([&] { connection.initAck([](kxsharedmemory::ReceivedBuffer) {}); }),
              "The ack callback cannot be replaced while receiving");
    EXPECT_EQ(errorOf([&] { connection.initPvAndStart([](kxsharedmemory::ReceivedBuffer) {}); }),
              "Rings cannot be laid out again while receiving");

    connection.sendCmd("#6", 4);
    connection.sendCmd("#6", 4);
    ASSERT_TRUE(engine->sync());
    EXPECT_EQ(calls, 2);
    // The message whose callback threw is captured like the other one.
    EXPECT_EQ(connection.captured(Direction::Ack).size(), 2u);
}

// Each emission gives two status records, one for each table of the demo board, so the expected
// counts grow in steps of two.
TEST(FakeShmConnection, StreamsPeriodicallyOnTheEnginesClock)
{
    auto clock = std::make_shared<ManualClock>();
    EngineOptions options;
    options.scenario = demoScenario();
    // The period belongs to the scenario and has to be set before the engine is built, so this
    // test does not use demoEngine().
    options.scenario.pvPeriod = 100ms;
    options.models = demoRegistry();
    options.clock = clock;
    auto engine = std::make_shared<Engine>(std::move(options));
    FakeShmConnection connection(engine);
    connection.initAck([](kxsharedmemory::ReceivedBuffer) {});
    connection.initPvAndStart([](kxsharedmemory::ReceivedBuffer) {});

    // Syncs first, so that emissions due by an advance of the clock are delivered before they are
    // counted.
    const auto records = [&] {
        EXPECT_TRUE(engine->sync());
        return connection.captured(Direction::Status).size();
    };
    EXPECT_EQ(records(), 0u);
    clock->advance(99ms);
    EXPECT_EQ(records(), 0u);
    clock->advance(1ms);
    EXPECT_EQ(records(), 2u) << "the demo's two tables";
    clock->advance(300ms);
    // One advance over three periods gives three emissions: 2 + 3 * 2 = 8.
    EXPECT_EQ(records(), 8u) << "one emission per period passed";
    engine->pauseStreams();
    clock->advance(500ms);
    EXPECT_EQ(records(), 8u);
    engine->emitProcessValues();
    EXPECT_EQ(records(), 10u) << "explicit emission while paused";
    engine->resumeStreams();
    clock->advance(100ms);
    // The five periods that passed during the pause are not made up: one new period adds two
    // records, from 10 to 12.
    EXPECT_EQ(records(), 12u);
    // A period of zero turns the periodic emission off, so a whole second adds nothing.
    engine->setPvPeriod(0ms);
    clock->advance(1s);
    EXPECT_EQ(records(), 12u);
}

TEST(FakeShmConnection, RealTimeDelaysPassOnTheSteadyClock)
{
    auto engine = demoEngine(std::make_shared<SteadyClock>());
    FakeShmConnection connection(engine);
    connection.initAck([](kxsharedmemory::ReceivedBuffer) {});
    connection.initPvAndStart([](kxsharedmemory::ReceivedBuffer) {});
    Fault delay;
    delay.kind = FaultKind::DelayAck;
    delay.delay = 50ms;
    engine->addFault(delay);
    // Taken before the send, so the measured time includes the whole delay and cannot come out
    // below 50 ms through the test's own timing.
    const auto sent = std::chrono::steady_clock::now();
    connection.sendCmd("#6", 4);
    ASSERT_TRUE(connection.waitForCaptured(Direction::Ack, 1, 10s));
    EXPECT_GE(std::chrono::steady_clock::now() - sent, 50ms);
}

// The wait starts on another thread and may begin before or after the sends. It has to find the
// command either way, and has to skip "#6", which does not match.
TEST(Engine, WaitForCommandSeesCommandsServedLater)
{
    auto engine = demoEngine();
    FakeShmConnection connection(engine);
    connection.initAck([](kxsharedmemory::ReceivedBuffer) {});
    connection.initPvAndStart([](kxsharedmemory::ReceivedBuffer) {});
    auto waiting = std::async(std::launch::async, [&] {
        return engine->waitForCommand([](const LoggedCommand& c) { return c.number == 13u; }, 10s);
    });
    connection.sendCmd("#6", 4);
    connection.sendCmd("#13 01 02 03", 4);
    const auto found = waiting.get();
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->index, 1u);
    EXPECT_EQ(found->args, (std::vector<std::string>{"01", "02", "03"}));
    // The last argument is the first index to look at. The matching command has index 1, so a
    // search from 2 passes over it and ends empty after 20 ms.
    EXPECT_FALSE(engine->waitForCommand([](const LoggedCommand& c) { return c.number == 13u; }, 20ms, 2));
}

// With a limit of 2, the third command pushes out the first. The remaining entries keep indexes 1
// and 2, so an index names the same command until the log is cleared.
TEST(Engine, CommandLogKeepsTheNewestCommandsWithTheirIndexes)
{
    EngineOptions options;
    options.clock = std::make_shared<ManualClock>();
    options.commandLogLimit = 2;
    auto engine = std::make_shared<Engine>(std::move(options));
    FakeShmConnection connection(engine);
    connection.initAck([](kxsharedmemory::ReceivedBuffer) {});
    connection.initPvAndStart([](kxsharedmemory::ReceivedBuffer) {});
    for (const char* text : {"#1", "#2", "#3"}) {
        connection.sendCmd(text, 4);
    }
    ASSERT_TRUE(engine->sync());
    const auto log = engine->commandLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].index, 1u);
    EXPECT_EQ(log[0].text, "#2");
    EXPECT_EQ(log[1].index, 2u);
    const auto any = [](const LoggedCommand&) { return true; };
    // Index 0 is no longer kept, so the search begins at the oldest entry left. It is already
    // there, which is why a timeout of zero is enough.
    EXPECT_EQ(engine->waitForCommand(any, 0ms, 0)->index, 1u) << "the oldest still kept";
    engine->clearCommandLog();
    connection.sendCmd("#4", 4);
    // Clearing also restarts the indexes: "#4" gets 0, not 3.
    EXPECT_EQ(engine->waitForCommand(any, 10s, 0)->index, 0u);
}

/// A sink as the ring side is one: it writes down what it is handed.
class RecordingSink : public IEngineSink
{
public:
    void deliverAck(const kxsharedmemory::PayloadBytes& m) override { _add("ack " + std::to_string(decode(m).msgCnt)); }
    void deliverStatus(const kxsharedmemory::PayloadBytes& m) override
    {
        _add("status " + std::to_string(decode(m).dataType));
    }
    // Recorded between the messages, so the event list shows where each batch ends.
    void endOfBatch() override { _add("interrupt"); }
    std::vector<std::string> events()
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

private:
    // Locked because the engine may deliver on its own thread while the test reads the list;
    // events() therefore hands out a copy.
    void _add(const std::string& event)
    {
        std::lock_guard lock(m_mutex);
        m_events.push_back(event);
    }
    std::mutex m_mutex;
    std::vector<std::string> m_events;
};

// The delay hits only command 7. The log text and the answer to command 8 overtake it, and each
// message arrives as a batch of its own with one end mark.
TEST(Engine, ServesAnySinkInBatchesWithoutTheFakeConnection)
{
    auto clock = std::make_shared<ManualClock>();
    auto engine = demoEngine(clock);
    RecordingSink sink;
    engine->setSink(&sink);
    Fault delay;
    delay.kind = FaultKind::DelayAck;
    delay.delay = 5ms;
    engine->addFault(delay);
    auto command = kxsharedmemory::toBytes(kxsharedmemory::payloadcreator::create("#6", 7, 4));
    engine->submit(command);
    // Syncing after each step closes its batch. Without it, several messages could share one
    // "interrupt" and the expected list would not hold.
    ASSERT_TRUE(engine->sync());
    engine->emitLogText("a");
    ASSERT_TRUE(engine->sync());
    command = kxsharedmemory::toBytes(kxsharedmemory::payloadcreator::create("#6", 8, 4));
    engine->submit(command);
    ASSERT_TRUE(engine->sync());
    clock->advance(5ms);
    ASSERT_TRUE(engine->sync());
    // The sink is declared after the engine and is destroyed first, so it is detached while it
    // still exists.
    engine->setSink(nullptr);
    EXPECT_EQ(sink.events(),
              (std::vector<std::string>{"status 6", "interrupt", "ack 8", "interrupt", "ack 7", "interrupt"}));
}

} // namespace

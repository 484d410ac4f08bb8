/*
 * Runs a ShmManager against a simulated peer that plays the MicroBlaze side of the same memory
 * region. The peer puts buffers into the ack and status rings and raises an interrupt; the
 * manager's receive thread then drains the rings into callbacks, whose texts the tests collect
 * under a lock. In the other direction the tests send commands and count the pulses on the
 * recorded interrupt line. Since the work happens on another thread, tests wait for a condition
 * before they compare, and several stop the thread before they read the log.
 */
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Occurrences.h"

#include "RecordingCreator.h"
#include "ErrorOf.h"
#include "SimRoot.h"
#include "kx/testing/Wait.h"
#include "kxsharedmemory/SharedMemoryFactory.h"
#include "kxsharedmemory/ShmManager.h"
#include "tarvel/system/test/LoggingFixture.h"

using namespace kxsharedmemory;
using kxsharedmemory::test::occurrences;
using namespace std::chrono_literals;
using kx::testing::waitUntil;
using kxsharedmemory::test::EventLog;
using kxsharedmemory::test::RecordingCreator;
using kxsharedmemory::test::bytes;
using kxsharedmemory::test::SimRoot;
using kxsharedmemory::test::errorOf;
using tarvel::system::test::LoggingFixture;
using Texts = std::vector<std::string>;

namespace {

// Offset of the resource table in the region. Its first word reads 1 once initPlatform has
// succeeded and 0 after the manager is gone.
constexpr std::uint64_t kTable = 0xFFF000;
// Bytes per buffer, then the number of buffers. With so few buffers a handful of messages fills a
// ring or runs around its end.
const BufferSize kCmd{64, 4};
const BufferSize kAck{64, 8};
const BufferSize kStatus{64, 8};

/// What the callbacks received, as "ack:<text>" and "status:<text>".
class Received
{
public:
    ReceiveCallback callback(const std::string& ring)
    {
        // Runs on the receive thread while the test thread calls texts(), hence the lock. The
        // lambda holds a bare `this`, so this object has to outlive the manager it is attached to.
        return [this, ring](ReceivedBuffer buffer) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_texts.push_back(ring + ":" + reinterpret_cast<const char*>(buffer.data())); // zero-terminated by the peer's zeros
        };
    }
    // Returns a copy, so a test compares a snapshot while the receive thread may go on appending.
    Texts texts() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_texts;
    }
    std::size_t size() const { return texts().size(); }

private:
    mutable std::mutex m_mutex;
    Texts m_texts;
};

/// A manager over the sandbox with recording lines, and the peer.
class ShmManagerTest : public ::testing::Test
{
protected:
    ShmManagerTest() : manager(creator) {}

    // The order matters: startReceiving throws before initPlatform has run, and callbacks cannot
    // be replaced once the thread is running. The peer attaches in between, when the rings are
    // laid out but nothing is being received yet.
    void initAndStart(bool withCallbacks = true)
    {
        if (withCallbacks) {
            manager.attachReceiveAckCallback(received.callback("ack"));
            manager.attachReceiveStatusCallback(received.callback("status"));
        }
        manager.initPlatform(kCmd, kAck, kStatus);
        peer->attach();
        manager.startReceiving();
    }

    // The read index is the second word of a ring header, behind the write index. It moves on as
    // the manager takes buffers, which makes progress visible even where no callback records
    // anything.
    std::uint32_t readIndexOf(std::uint64_t header) const { return peer->word(header + 4); }

    // Members are built from top to bottom and destroyed in reverse. The creator's lambda reads
    // the table through `peer`, so `peer` stands above it, and the manager goes first, while the
    // things it uses still exist.
    LoggingFixture logs;
    SimRoot root;
    std::unique_ptr<kxmbsim::MicroBlazeRings> peer = root.makePeer();
    EventLog lines;
    RecordingCreator creator{lines, [this] { return peer->word(kTable); }};
    // Before the manager: its thread calls into it until the manager goes.
    Received received;
    ShmManager manager;
};

TEST_F(ShmManagerTest, DeliversAllAcksThenAllStatusBuffersOfOneInterruptInRingOrder)
{
    initAndStart();
    // Status buffers are produced before the acks, so the expected order cannot simply come from
    // the order of production.
    for (const char* text : {"s1", "s2", "s3"}) {
        ASSERT_TRUE(peer->produceStatus(bytes(text)));
    }
    for (const char* text : {"a1", "a2"}) {
        ASSERT_TRUE(peer->produceAck(bytes(text)));
    }
    peer->interrupt();
    ASSERT_TRUE(waitUntil([&] { return received.size() == 5; }));
    EXPECT_EQ(received.texts(), (Texts{"ack:a1", "ack:a2", "status:s1", "status:s2", "status:s3"}));
    EXPECT_EQ(readIndexOf(peer->ackRing().header), 2u);
    EXPECT_EQ(readIndexOf(peer->statusRing().header), 3u);

    // Around the end of the ring: indexes run to n, then name buffer 0 again.
    Texts expected = received.texts();
    // Each buffer is awaited before the next is produced, so the ring of 8 never fills. With the
    // three from above the read index reaches 8 at w4 and starts over at 1 with w5, which makes it
    // 5 at w9.
    for (int i = 0; i < 10; ++i) {
        const std::string text = "w" + std::to_string(i);
        ASSERT_TRUE(peer->produceStatus(bytes(text)));
        expected.push_back("status:" + text);
        peer->interrupt();
        ASSERT_TRUE(waitUntil([&] { return received.size() == expected.size(); }));
    }
    EXPECT_EQ(received.texts(), expected);
    EXPECT_EQ(readIndexOf(peer->statusRing().header), 5u); // 13 buffers of 8: the 13th is slot 4
}

TEST_F(ShmManagerTest, BuffersWithoutAnInterruptWaitForTheNextOne)
{
    initAndStart();
    ASSERT_TRUE(peer->produceAck(bytes("early")));
    ASSERT_TRUE(peer->produceStatus(bytes("early")));
    // Longer than two wait time-outs: the rings are not looked at.
    std::this_thread::sleep_for(2500ms);
    EXPECT_TRUE(received.texts().empty());
    // The read index shows that the buffer was left in the ring, not taken and lost.
    EXPECT_EQ(readIndexOf(peer->ackRing().header), 0u);

    peer->interrupt();
    ASSERT_TRUE(waitUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received.texts(), (Texts{"ack:early", "status:early"}));
}

TEST_F(ShmManagerTest, RingsWithoutCallbacksAreDrainedAndDropped)
{
    initAndStart(false);
    ASSERT_TRUE(peer->produceAck(bytes("a")));
    ASSERT_TRUE(peer->produceAck(bytes("b")));
    ASSERT_TRUE(peer->produceStatus(bytes("c")));
    peer->interrupt();
    // With no callback attached, the read indexes are the only sign that the thread took the
    // buffers. Were they left in place, the rings would fill up and the peer could produce no
    // more.
    EXPECT_TRUE(waitUntil([&] {
        return readIndexOf(peer->ackRing().header) == 2 && readIndexOf(peer->statusRing().header) == 1;
    }));
}

TEST_F(ShmManagerTest, ThrowingCallbackDropsOnlyItsBufferAndIsLoggedOnceAMinute)
{
    // Attached by hand instead of through initAndStart, which would put the plain recording
    // callback in this one's place.
    manager.attachReceiveAckCallback([this](ReceivedBuffer buffer) {
        if (std::string(reinterpret_cast<const char*>(buffer.data())) == "bad") { // zero-terminated
            throw std::runtime_error("bad ack");
        }
        received.callback("ack")(buffer);
    });
    manager.attachReceiveStatusCallback(received.callback("status"));
    manager.initPlatform(kCmd, kAck, kStatus);
    peer->attach();
    manager.startReceiving();

    ASSERT_TRUE(peer->produceAck(bytes("bad")));
    ASSERT_TRUE(peer->produceAck(bytes("bad")));
    ASSERT_TRUE(peer->produceAck(bytes("good")));
    ASSERT_TRUE(peer->produceStatus(bytes("after")));
    peer->interrupt();
    // Four buffers were produced but two arrive: the failed acks are skipped, while the ack behind
    // them and the status ring are still served in the same round.
    ASSERT_TRUE(waitUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received.texts(), (Texts{"ack:good", "status:after"}));

    ASSERT_TRUE(peer->produceAck(bytes("bad")));
    ASSERT_TRUE(peer->produceAck(bytes("later")));
    peer->interrupt();
    ASSERT_TRUE(waitUntil([&] { return received.size() == 3; }));
    EXPECT_TRUE(manager.isReceiving());
    // Ends the thread before the log is read, so no line can be added meanwhile. Three callbacks
    // have failed by now, two in the first round and one in the second, and they share one log
    // line.
    manager.stopReceiving();
    EXPECT_EQ(occurrences(logs.output(), "(1min) AckBuffer callback failed, buffer dropped: bad ack"), 1)
        << logs.output();
}

TEST_F(ShmManagerTest, BrokenInterruptChannelIsLoggedAndTheThreadGoesOn)
{
    initAndStart();
    // Neither 2 nor 8 bytes is the size of an interrupt, so two waits fail in a row. They give one
    // log line between them, and the proper interrupt that follows is still served.
    peer->sendDatagram(std::vector<std::uint8_t>{1, 2});
    peer->sendDatagram(std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_TRUE(peer->produceAck(bytes("through")));
    peer->interrupt();
    ASSERT_TRUE(waitUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(received.texts(), (Texts{"ack:through"}));
    manager.stopReceiving();
    EXPECT_EQ(occurrences(logs.output(),
                          "(1min) Waiting for the MicroBlaze interrupt failed: Failed to read Interrupt: "
                          "Input/output error"),
              1)
        << logs.output();
}

TEST_F(ShmManagerTest, SlowCallbacksAreReportedWithTheirDuration)
{
    const auto slow = [](ReceivedBuffer) { std::this_thread::sleep_for(60ms); };
    manager.attachReceiveAckCallback(slow);
    manager.attachReceiveStatusCallback(slow);
    manager.initPlatform(kCmd, kAck, kStatus);
    peer->attach();
    manager.startReceiving();
    ASSERT_TRUE(peer->produceAck(bytes("a")));
    ASSERT_TRUE(peer->produceStatus(bytes("s")));
    peer->interrupt();
    // These callbacks record nothing, so the status read index has to show the progress. Acks are
    // served before status buffers, so by then the ack callback has run as well.
    ASSERT_TRUE(waitUntil([&] { return readIndexOf(peer->statusRing().header) == 1; }));
    manager.stopReceiving();

    const std::string output = logs.output();
    for (const std::string name : {"AckBuffer callback", "StatusBuffer callback"}) {
        SCOPED_TRACE(name);
        std::smatch match;
        // Picks the number out of a text such as "AckBuffer callback: 61ms". The sleep sets 60 as
        // the lower bound; there is no upper one, because a busy machine may stretch the sleep.
        ASSERT_TRUE(std::regex_search(output, match, std::regex(name + ": ([0-9]+)ms"))) << output;
        EXPECT_GE(std::stoi(match[1]), 60);
        EXPECT_EQ(occurrences(output, name + ": "), 1);
    }
}

TEST_F(ShmManagerTest, ReceiveThreadIsNamedAndStopsWithinAboutOneSecond)
{
    initAndStart();
    const auto threadNamed = [] {
        // Linux lists the threads of the process here, each with its name in a comm file. Names
        // are cut to 15 characters there, which the 11 of SHM-Receive stay below.
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            std::ifstream comm(task.path() / "comm");
            std::string name;
            std::getline(comm, name);
            if (name == "SHM-Receive") {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(waitUntil(threadNamed));

    const auto start = std::chrono::steady_clock::now();
    manager.stopReceiving();
    // A stop takes effect when the thread comes back from its current wait, about a second at
    // worst; the wider bound leaves room for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_FALSE(manager.isReceiving());
    EXPECT_FALSE(threadNamed());
    manager.stopReceiving(); // nothing runs: only clears the flag

    // A new thread after the stop.
    manager.startReceiving();
    ASSERT_TRUE(peer->produceAck(bytes("again")));
    peer->interrupt();
    EXPECT_TRUE(waitUntil([&] { return received.size() == 1; }));
}

TEST_F(ShmManagerTest, StopFromACallbackEndsTheThreadWithoutWaitingForItself)
{
    // Runs on the receive thread, which would wait forever if it joined itself. The stop therefore
    // only ends the loop, and the join is left to whoever calls next from outside, here
    // startReceiving.
    manager.attachReceiveAckCallback([this](ReceivedBuffer) { manager.stopReceiving(); });
    manager.initPlatform(kCmd, kAck, kStatus);
    peer->attach();
    manager.startReceiving();
    ASSERT_TRUE(peer->produceAck(bytes("stop")));
    peer->interrupt();
    EXPECT_TRUE(waitUntil([&] { return !manager.isReceiving(); }));
    EXPECT_NE(logs.output().find("stopReceiving called on the receive thread"), std::string::npos);
    manager.startReceiving(); // joins the ended thread first
    EXPECT_TRUE(manager.isReceiving());
}

TEST_F(ShmManagerTest, RefusesWhatWouldRaceTheRunningThread)
{
    initAndStart();
    logs.reset();
    // A second start is only logged and leaves the running thread alone, whereas the three calls
    // below throw. Even an empty callback is refused, since the thread may be reading the old one
    // at that moment.
    manager.startReceiving();
    EXPECT_NE(logs.output().find("startReceiving: the receive thread runs already"), std::string::npos);
    EXPECT_EQ(errorOf([&] { manager.attachReceiveAckCallback({}); }),
              "The ack callback cannot be replaced while receiving");
    EXPECT_EQ(errorOf([&] { manager.attachReceiveStatusCallback({}); }),
              "The status callback cannot be replaced while receiving");
    EXPECT_EQ(errorOf([&] { manager.initPlatform(kCmd, kAck, kStatus); }),
              "Rings cannot be laid out again while receiving");
}

TEST_F(ShmManagerTest, SendsIntoTheCommandRingAndPulsesOnlyWhenSent)
{
    EXPECT_EQ(errorOf([&] { manager.sendCmd("x", 1); }), "Platform not ready");
    EXPECT_EQ(errorOf([&] { manager.sendCmdAndNotify("x", 1); }), "Platform not ready");
    EXPECT_EQ(errorOf([&] { manager.startReceiving(); }), "Platform not ready");
    initAndStart();
    // Drops what initPlatform recorded on the lines, so the pulses counted below come from sending
    // alone.
    lines.clear();

    const std::string exact(64, 'c');
    // A command may fill its buffer completely, 64 of 64 bytes. One byte more throws, and the
    // unchanged count shows that no pulse went out for it.
    EXPECT_TRUE(manager.sendCmdAndNotify(exact.data(), 64));
    EXPECT_EQ(lines.count("irq pulse"), 1);
    EXPECT_EQ(errorOf([&] { manager.sendCmdAndNotify(exact.data(), 65); }),
              "Cmd length (65) is bigger than buffer size (64)");
    EXPECT_EQ(lines.count("irq pulse"), 1);

    // Four buffers with a consumer that has not started: three more fit.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(manager.sendCmd("more", 4));
    }
    // A full ring is reported by the return value, not by an exception. The count is still 1: the
    // three plain sendCmd calls do not pulse, and neither does a command that found no room.
    EXPECT_FALSE(manager.sendCmdAndNotify("full", 4));
    EXPECT_EQ(lines.count("irq pulse"), 1);

    // Commands come out in the order they were sent. The second was shorter than its buffer, so
    // just its first four bytes are compared.
    auto command = peer->takeCommand();
    ASSERT_TRUE(command.has_value());
    EXPECT_EQ(std::string(command->begin(), command->end()), exact);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(peer->takeCommand()->data()), 4), "more"); // buffer bytes
}

TEST_F(ShmManagerTest, RefusesRingSizesThatCannotWorkWithNothingWritten)
{
    struct Case
    {
        BufferSize cmd, ack, status;
        std::string expected;
    };
    // The last two rows fail on the sum of the areas, not on a single ring. For the last, the
    // headers take 24 + 24 + 16317 * 4 = 0xFF24 bytes and the buffers 16317 * 1024 = 0xFEF400,
    // which ends at 0xFFF324, 0x324 beyond the start of the table.
    const std::vector<Case> cases = {
        {{64, 1}, kAck, kStatus, "RingBufferSize must be at least 2"},
        {kCmd, {64, 1}, kStatus, "RingBufferSize must be at least 2"},
        {kCmd, kAck, {64, 0}, "RingBufferSize must be at least 2"},
        {kCmd, {1025, 2}, kStatus, "Ack buffer size (1025) is bigger than the receive buffer (1024)"},
        {kCmd, kAck, {2048, 2}, "Status buffer size (2048) is bigger than the receive buffer (1024)"},
        {{1024, 500}, {1024, 500}, {1024, 16000},
         "Rings end at offset 0x10aa9d0, beyond the resource table at offset 0xfff000"},
        {{1024, 2}, {1024, 2}, {1024, 16313},
         "Rings end at offset 0xfff324, beyond the resource table at offset 0xfff000"},
    };
    // One manager goes through the whole list, so a refusal must also leave it fit for the valid
    // call after the loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        lines.clear();
        EXPECT_EQ(errorOf([&] { manager.initPlatform(c.cmd, c.ack, c.status); }), c.expected);
        EXPECT_EQ(peer->word(8), 0u) << "no header written";
        EXPECT_EQ(peer->word(kTable + 4), 0u) << "no resource table written";
        EXPECT_TRUE(lines.events().empty()) << "no reset";
    }
    // One buffer less ends just below the table.
    EXPECT_NO_THROW(manager.initPlatform({1024, 2}, {1024, 2}, {1024, 16312}));
    EXPECT_EQ(peer->word(kTable), 1u);
}

TEST(ShmManagerLifetime, DestructionLeavesTheLinkResetAndBothPinsUnexported)
{
    SimRoot root;
    auto peer = root.makePeer();
    {
        // Built by the factory, without the recording creator. The inner scope destroys it while
        // the sandbox and the peer live on to show what it left behind.
        auto shm = SharedMemoryFactory().create();
        shm->initPlatform(kCmd, kAck, kStatus);
        shm->startReceiving();
        EXPECT_EQ(peer->word(kTable), 1u);
    }
    EXPECT_EQ(peer->word(kTable), 0u);
    // The reset pin goes first, the interrupt pin last.
    EXPECT_EQ(root.sandbox().readFile("/sys/class/gpio/unexport"), "993");
    EXPECT_EQ(root.sandbox().readFile("/sys/class/gpio/gpio993/direction"), "out");
    EXPECT_EQ(root.sandbox().readFile("/sys/class/gpio/gpio994/value"), "0");
}

} // namespace

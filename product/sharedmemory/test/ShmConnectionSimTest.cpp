/*
 * Runs ShmConnection against a simulated device, with a test peer in the role of the MicroBlaze.
 * Commands travel from the connection into a ring the peer empties, and the tests compare the
 * 1024-byte frames. Acks and process values go the other way: the peer fills its rings and raises
 * an interrupt, and the receive thread calls the callbacks. Those callbacks share data with the
 * test thread, so they lock a mutex and the tests poll with waitUntil.
 */
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <pthread.h>

#include <gtest/gtest.h>

#include "MessageBytes.h"
#include "SimRoot.h"
#include "kx/testing/Wait.h"
#include "kxsharedmemory/PvInterpreter.h"
#include "kxsharedmemory/ShmConnection.h"

using namespace kxsharedmemory;
using kx::testing::waitUntil;
using kxsharedmemory::test::le16;
using kxsharedmemory::test::MessageFields;
using kxsharedmemory::test::messageBytes;
using kxsharedmemory::test::bytes;
using kxsharedmemory::test::SimRoot;
using Bytes = std::vector<unsigned char>;

namespace {

std::string threadName()
{
    // Linux limits a thread name to 16 bytes including the terminating zero, so this size is
    // enough.
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    return name;
}

/// A received message and the thread it arrived on.
struct Arrival
{
    std::string ring;
    Bytes bytes;
    std::string thread;
};

/// The product's connection over the simulated device (default constructor,
/// default rings) and the MicroBlaze's side played by the test peer.
class ShmConnectionSimTest : public ::testing::Test
{
protected:
    void start(const ReceiveCallback& status)
    {
        // The ack callback goes in before receiving starts, so no ack can arrive without a
        // receiver. The peer attaches last, because initPvAndStart is the call that initialises
        // the rings.
        connection.initAck(ReceiveCallback([this](ReceivedBuffer buffer) { record("ack", buffer); }));
        connection.initPvAndStart(status);
        peer->attach();
    }

    void start()
    {
        start([this](ReceivedBuffer buffer) { record("status", buffer); });
    }

    void record(const std::string& ring, const ReceivedBuffer& buffer)
    {
        // Runs on the receive thread while the test thread polls received(). The bytes are copied,
        // so an arrival stays valid after the callback returns.
        std::lock_guard<std::mutex> lock(mutex);
        arrivals.push_back({ring, Bytes(buffer.begin(), buffer.end()), threadName()});
    }

    std::vector<Arrival> received() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return arrivals;
    }

    Bytes takeCommand()
    {
        const auto command = peer->takeCommand();
        if (!command) {
            ADD_FAILURE() << "no command in the ring";
            return {};
        }
        return *command;
    }

    SimRoot root;
    // Made from root, which therefore has to be declared first.
    std::unique_ptr<kxmbsim::MicroBlazeRings> peer = root.makePeer();
    mutable std::mutex mutex;
    std::vector<Arrival> arrivals;
    // Last: its receive thread calls into the members above.
    ShmConnection connection;
};

TEST_F(ShmConnectionSimTest, FramesNumbersAndPutsCommandsIntoTheCommandRing)
{
    start();
    EXPECT_EQ(peer->takeCommand(), std::nullopt);

    // The golden text command, byte by byte.
    EXPECT_EQ(connection.sendCmd("ABC", 4), 0u);
    Bytes golden(1024, 0);
    golden[0] = 4;                                   // channel
    golden[1] = 0, golden[2] = 0;                    // msgCnt 0
    golden[3] = 1, golden[4] = 1;                    // part 1 of 1
    golden[5] = 0, golden[6] = 0;                    // type 0: text
    golden[7] = 5, golden[8] = 0;                    // dataSize 5
    golden[9] = 'A', golden[10] = 'B', golden[11] = 'C', golden[12] = '\r', golden[13] = '\n';
    EXPECT_EQ(takeCommand(), golden);

    // A binary command without data.
    EXPECT_EQ(connection.sendCmdBinary(3, nullptr, 0, 0), 1u);
    Bytes hwState(1024, 0);
    hwState[1] = 1;
    hwState[3] = 1, hwState[4] = 1;
    hwState[5] = 3;
    EXPECT_EQ(takeCommand(), hwState);

    // The longest text fills the data; one more character is refused with
    // nothing sent and the number kept.
    EXPECT_EQ(connection.sendCmd(std::string(1013, 'x'), 5), 2u);
    const Bytes longest = takeCommand();
    ASSERT_EQ(longest.size(), 1024u);
    EXPECT_EQ(le16(&longest[7]), 1015u);
    EXPECT_EQ(longest[1021], 'x');
    EXPECT_EQ(longest[1022], '\r');
    EXPECT_EQ(longest[1023], '\n');
    EXPECT_THROW(connection.sendCmd(std::string(1014, 'x'), 5), std::invalid_argument);
    EXPECT_EQ(peer->takeCommand(), std::nullopt);
    EXPECT_EQ(connection.sendCmd("next", 4), 3u);
    EXPECT_EQ(le16(&takeCommand()[1]), 3u);
}

TEST_F(ShmConnectionSimTest, AcksAndProcessValuesReachTheirCallbacksOnTheReceiveThread)
{
    start();
    const auto ack = messageBytes(MessageFields{4, 0, 1, 1, 0, 7}, bytes("OK 1234"));
    const auto pv = messageBytes(MessageFields{0, 9, 1, 1, 2, 22}, Bytes{5, 1, 0, 0, 2, 0});
    // The process value is put in first and one interrupt covers both rings, yet the ack is
    // expected first: the receive side serves acks before process values.
    ASSERT_TRUE(peer->produceStatus(Bytes(pv.begin(), pv.end())));
    ASSERT_TRUE(peer->produceAck(Bytes(ack.begin(), ack.end())));
    peer->interrupt();
    ASSERT_TRUE(waitUntil([&] { return received().size() == 2; }));
    const auto arrivals = received();
    EXPECT_EQ(arrivals[0].ring, "ack");
    EXPECT_EQ(arrivals[0].bytes, Bytes(ack.begin(), ack.end()));
    EXPECT_EQ(arrivals[1].ring, "status");
    EXPECT_EQ(arrivals[1].bytes, Bytes(pv.begin(), pv.end()));
    for (const Arrival& arrival : arrivals) {
        EXPECT_EQ(arrival.thread, "SHM-Receive") << arrival.ring;
    }
}

// The whole receive path as the hardware driver builds it: process values
// from the ring through the interpreter to a slot.
TEST(ShmConnectionWithInterpreter, ProcessValuesFromTheRingReachTheSlotsOfTheInterpreter)
{
    SimRoot root;
    auto peer = root.makePeer();
    PvInterpreter interpreter;
    std::mutex mutex;
    std::vector<std::string> seen;
    auto connection = interpreter.gpioAcbxSwitch.connect([&](const gpiopv::AcbxSwitch& record) {
        std::lock_guard<std::mutex> lock(mutex);
        seen.push_back(threadName() + " port " + std::to_string(record.header.port) + " value " +
                       std::to_string(record.entries[1].value));
    });
    {
        // Declared in an inner scope, so the link and its receive thread are gone before seen is
        // read without the lock below and before the interpreter is destroyed.
        ShmConnection link;
        link.initPvAndStart([&](ReceivedBuffer buffer) { interpreter.pv(buffer); });
        peer->attach();
        Bytes data(22, 0);
        // Key (5, 1), port 1 and maxChNum 2. Entry 1 starts at 14 + 2 = 16 with its valid byte,
        // and its value is at 17.
        data[0] = 5, data[1] = 1, data[2] = 1, data[4] = 2;
        data[14 + 2] = 1, data[14 + 3] = 1;
        const auto message = messageBytes(MessageFields{0, 0, 1, 1, 2, 22}, data);
        ASSERT_TRUE(peer->produceStatus(Bytes(message.begin(), message.end())));
        peer->interrupt();
        ASSERT_TRUE(waitUntil([&] {
            std::lock_guard<std::mutex> lock(mutex);
            return !seen.empty();
        }));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"SHM-Receive port 1 value 1"}));
    connection.disconnect();
}

} // namespace

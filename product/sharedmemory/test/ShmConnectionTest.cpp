/*
 * Tests ShmConnection's numbering, logging and start and stop order without a device. A factory
 * gives the connection a fake link, and the fake and the test share one state object: the test
 * sets in it how the next send answers and reads from it the calls and the messages sent. The main
 * rule checked is when a message number is used up: a successful send and a failed link use one,
 * while a refusal or a passing exception keeps it.
 */
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MessageBytes.h"
#include "kxsharedmemory/ShmConnection.h"
#include "tarvel/system/test/LoggingFixture.h"

using namespace kxsharedmemory;
using kxsharedmemory::test::le16;
using tarvel::system::test::LoggingFixture;
using Calls = std::vector<std::string>;

namespace {

/// What the fake link was asked and how it answers.
struct FakeLinkState
{
    // Owned jointly by the test and the fake, so the calls, "destroyed" among them, can still be
    // read after the connection has deleted its link.
    bool receiving = false;
    bool ringFull = false;
    std::optional<std::string> runtimeError;
    bool logicError = false;
    Calls calls;
    std::vector<std::vector<unsigned char>> sent;
    std::vector<BufferSize> rings;
};

/// An ISharedMemory that records and answers as told.
class FakeSharedMemory : public ISharedMemory
{
public:
    explicit FakeSharedMemory(std::shared_ptr<FakeLinkState> state) : m_state(std::move(state)) {}
    ~FakeSharedMemory() override { m_state->calls.push_back("destroyed"); }

    void initPlatform(BufferSize cmd, BufferSize ack, BufferSize status) override
    {
        m_state->calls.push_back("initPlatform");
        m_state->rings = {cmd, ack, status};
    }
    // Fails the test if the connection sends without notifying. It has to be a logic_error, since
    // the connection catches a runtime_error from the link and just logs it.
    bool sendCmd(const void*, unsigned int) override { throw std::logic_error("the connection notifies"); }
    bool sendCmdAndNotify(const void* data, unsigned int length) override
    {
        // Failures are decided before anything is stored, so sent holds accepted messages alone.
        // An exception takes precedence over a full ring.
        if (m_state->runtimeError) {
            throw std::runtime_error(*m_state->runtimeError);
        }
        if (m_state->logicError) {
            throw std::logic_error("not a link error");
        }
        if (m_state->ringFull) {
            return false;
        }
        const auto* bytes = static_cast<const unsigned char*>(data);
        m_state->sent.emplace_back(bytes, bytes + length);
        return true;
    }
    void attachReceiveAckCallback(ReceiveCallback callback) override
    {
        // The callback itself is dropped; what is noted is whether it was empty.
        m_state->calls.push_back(callback ? "attachAck" : "attachAck(empty)");
    }
    void attachReceiveStatusCallback(ReceiveCallback callback) override
    {
        m_state->calls.push_back(callback ? "attachStatus" : "attachStatus(empty)");
    }
    void startReceiving() override
    {
        m_state->calls.push_back("startReceiving");
        m_state->receiving = true;
    }
    void stopReceiving() override
    {
        m_state->calls.push_back("stopReceiving");
        m_state->receiving = false;
    }
    bool isReceiving() const override { return m_state->receiving; }

private:
    std::shared_ptr<FakeLinkState> m_state;
};

class FakeFactory : public SharedMemoryFactory
{
public:
    explicit FakeFactory(std::shared_ptr<FakeLinkState> state) : m_state(std::move(state)) {}
    std::unique_ptr<ISharedMemory> create() const override { return std::make_unique<FakeSharedMemory>(m_state); }

private:
    std::shared_ptr<FakeLinkState> m_state;
};

unsigned msgCntOf(const std::vector<unsigned char>& message)
{
    // The number is in bytes 1 and 2, low byte first, behind the channel byte.
    return le16(&message[1]);
}

/// A connection over the fake link, started.
class ShmConnectionTest : public ::testing::Test
{
protected:
    void start()
    {
        const ReceiveCallback callback = [](ReceivedBuffer) {};
        connection.initPvAndStart(callback);
    }

    LoggingFixture logs;
    // Must stay above connection, whose initialiser passes it to the factory.
    std::shared_ptr<FakeLinkState> link = std::make_shared<FakeLinkState>();
    ShmConnection connection{FakeFactory(link)};
};

TEST_F(ShmConnectionTest, StartsTheLinkWithTheProductRingsAfterTheAckCallback)
{
    const ReceiveCallback ack = [](ReceivedBuffer) {};
    connection.initAck(ack);
    start();
    // The ack callback is attached before the platform is initialised, and the status callback
    // between that and the start of receiving, so both are in place when the first message can
    // arrive.
    EXPECT_EQ(link->calls, (Calls{"attachAck", "initPlatform", "attachStatus", "startReceiving"}));
    ASSERT_EQ(link->rings.size(), 3u);
    const std::vector<std::pair<unsigned, unsigned>> rings = {
        {link->rings[0].bufferSize, link->rings[0].ringBufferSize},
        {link->rings[1].bufferSize, link->rings[1].ringBufferSize},
        {link->rings[2].bufferSize, link->rings[2].ringBufferSize},
    };
    EXPECT_EQ(rings, (std::vector<std::pair<unsigned, unsigned>>{{1024, 500}, {1024, 500}, {1024, 10000}}));
}

TEST_F(ShmConnectionTest, NumbersRunFrom0To60000AndWrapTo0)
{
    start();
    // Sends 60001 messages, numbered 0 to 60000, so the next one is the 60002nd, at index 60001,
    // and carries 0 again. The wrap comes well before the 65535 that the two-byte field could
    // hold. ASSERT stops at the first wrong number instead of reporting thousands.
    for (unsigned expected = 0; expected <= 60000; ++expected) {
        const auto number = connection.sendCmdBinary(1, nullptr, 0, 4);
        ASSERT_EQ(number, expected);
    }
    EXPECT_EQ(connection.sendCmd("X", 4), 0u);
    ASSERT_EQ(link->sent.size(), 60002u);
    EXPECT_EQ(msgCntOf(link->sent[60000]), 60000u);
    EXPECT_EQ(msgCntOf(link->sent[60001]), 0u);
    EXPECT_EQ(link->sent[60001].size(), 1024u);
}

TEST_F(ShmConnectionTest, NothingIsSentNorNumberedWhileTheLinkIsNotReceiving)
{
    // "A" and "C" are refused without using a number, so "B" gets 0 and "D" gets 1. The count also
    // goes on across stop and a second start instead of beginning at 0.
    EXPECT_EQ(connection.sendCmd("A", 4), std::nullopt);
    EXPECT_EQ(connection.sendCmdBinary(3, nullptr, 0, 4), std::nullopt);
    EXPECT_TRUE(link->sent.empty());
    start();
    EXPECT_EQ(connection.sendCmd("B", 4), 0u);
    connection.stop();
    EXPECT_EQ(connection.sendCmd("C", 4), std::nullopt);
    start();
    EXPECT_EQ(connection.sendCmd("D", 4), 1u);
    ASSERT_EQ(link->sent.size(), 2u);
    EXPECT_EQ(msgCntOf(link->sent[1]), 1u);
    // Refusing while not receiving is silent.
    EXPECT_EQ(logs.output().find("Can not send cmd"), std::string::npos) << logs.output();
}

TEST_F(ShmConnectionTest, AFailedSendIsLoggedAndConsumesItsNumber)
{
    struct Case
    {
        std::string name;
        std::function<void()> breakLink;
        std::vector<std::string> logged;
    };
    // The expected numbers depend on the order of the cases, as both use one connection. The first
    // sends 0, loses 1 and sends 2; the second sends 3, loses 4 and sends 5. A new case belongs at
    // the end, with its lost number counted on by three.
    const std::vector<Case> cases = {
        {"ring full", [this] { link->ringFull = true; }, {"Can not send cmd: 0x", " with cmdNr 1"}},
        {"link error",
         [this] { link->runtimeError = "Platform not ready"; },
         {"Got exception while sending: Platform not ready", "Can not send cmd: 0x", " with cmdNr 4"}},
    };
    start();
    unsigned next = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        logs.reset();
        EXPECT_EQ(connection.sendCmd("ok", 4), next++);
        c.breakLink();
        EXPECT_EQ(connection.sendCmd("lost", 4), std::nullopt);
        // The lost command has used its number although nothing reached sent, so the receiver sees
        // a gap.
        ++next;
        const std::string output = logs.output();
        for (const std::string& part : c.logged) {
            EXPECT_NE(output.find(part), std::string::npos) << part << " in\n" << output;
        }
        EXPECT_NE(output.find("[error "), std::string::npos) << output;
        link->ringFull = false;
        link->runtimeError.reset();
        const auto number = connection.sendCmd("after", 4);
        EXPECT_EQ(number, next++);
        EXPECT_EQ(msgCntOf(link->sent.back()), *number);
    }
}

TEST_F(ShmConnectionTest, OtherExceptionsOfTheLinkPassWithTheNumberKept)
{
    start();
    // Unlike a runtime_error, this reaches the caller, and the number is not advanced: the next
    // command still gets 0.
    link->logicError = true;
    EXPECT_THROW(connection.sendCmd("A", 4), std::logic_error);
    link->logicError = false;
    EXPECT_EQ(connection.sendCmd("B", 4), 0u);
}

TEST_F(ShmConnectionTest, ACommandLongerThanOneMessageThrowsWithTheNumberUnchanged)
{
    start();
    // One byte over the 1015 of a message. The text case reaches the same 1016 with 1014
    // characters plus CR and LF. Both throw before the link is asked, and the 1015 bytes sent at
    // the end fit and get number 0.
    const std::vector<unsigned char> big(1016, 0x11);
    for (const auto& send : std::vector<std::function<void()>>{
             [&] { connection.sendCmd(std::string(1014, 'a'), 4); },
             [&] { connection.sendCmdBinary(4, big.data(), 1016, 4); },
         }) {
        try {
            send();
            ADD_FAILURE() << "no std::invalid_argument";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "content with dataLength > one packet not supported atm!");
        }
    }
    EXPECT_TRUE(link->sent.empty());
    EXPECT_EQ(connection.sendCmdBinary(4, big.data(), 1015, 4), 0u);
}

TEST(ShmConnectionLifetime, DestructionStopsALinkThatStillReceives)
{
    for (const bool receiving : {true, false}) {
        SCOPED_TRACE(receiving ? "receiving" : "not receiving");
        auto link = std::make_shared<FakeLinkState>();
        {
            ShmConnection connection{FakeFactory(link)};
            if (receiving) {
                connection.initPvAndStart(ReceiveCallback([](ReceivedBuffer) {}));
            }
            // Removes the calls made while starting, so the comparison below sees the teardown
            // alone: stopReceiving comes before the link is destroyed, and is left out if it was
            // not receiving.
            link->calls.clear();
        }
        EXPECT_EQ(link->calls, receiving ? (Calls{"stopReceiving", "destroyed"}) : (Calls{"destroyed"}));
    }
}

} // namespace

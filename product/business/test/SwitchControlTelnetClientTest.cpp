// The switch unit's connection class and request frames, against our switch
// unit (tools/swunitsim) where bytes go on the wire.

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/LogLines.h"
#include "kit/SwUnitPeer.h"
#include "kx/testing/Wait.h"
#include "switchControl/SwitchControlTelnetClient.h"
#include "switchControl/SwitchControlTelnetClientFactory.h"

using namespace businesslogic::vtx;
using namespace businesslogic::vtx::test;
using kx::testing::waitUntil;
using Bytes = std::vector<unsigned char>;
using Slave = SwitchControlTelnetClient::SlaveAddresses;
using Messages = SwitchControlTelnetClient::MessageFactory;

TEST(SwitchControlMessageFactory, BuildsTheBridgesRequestFramesByteForByte)
{
    struct Row
    {
        std::string what;
        Bytes frame;
        Bytes expected;
    };
    // The two bytes after the leading 0x02 hold the frame's size less three, high byte first: a
    // read has 10 bytes and carries 0x0007, the configuration has 13 and carries 0x000A. The two
    // bytes before the data hold the count, for a read the bytes wanted (44 is 0x002C), for a
    // write the bytes that follow.
    std::vector<Row> const rows{
        {"EEPROM read of 44", Messages::MessageRead(Slave::Eeprom, 0, 44),
         {0x02, 0x00, 0x07, 0x03, 0x57, 0x00, 0x52, 0x00, 0x2C, 0x03}},
        {"Expander2 read of 1", Messages::MessageRead(Slave::Expander2, 0, 1),
         {0x02, 0x00, 0x07, 0x03, 0x23, 0x00, 0x52, 0x00, 0x01, 0x03}},
        {"Expander1 configuration", Messages::MessageWrite(Slave::Expander1, 0, {0x06, 0x00, 0x00}),
         {0x02, 0x00, 0x0A, 0x03, 0x27, 0x00, 0x57, 0x00, 0x03, 0x06, 0x00, 0x00, 0x03}},
        {"write without data", Messages::MessageWrite(Slave::Expander2, 0x11, {}),
         {0x02, 0x00, 0x07, 0x03, 0x23, 0x11, 0x57, 0x00, 0x00, 0x03}},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.frame, row.expected);
    }

    // 300 bytes push both length fields past 255, so a lost or swapped high byte shows: 310 - 3 =
    // 307 is 0x0133, and 300 is 0x012C.
    Bytes data(300);
    for (std::size_t i = 0; i < data.size(); ++i) {
        // Wraps after 255, so the data contains every byte value, including 0x02 and 0x03, which
        // also frame the message. They must pass unescaped.
        data[i] = static_cast<unsigned char>(i);
    }
    Bytes const frame = Messages::MessageWrite(Slave::Eeprom, 0, data);
    // Ends the test on a wrong size, since the iterator arithmetic below relies on it.
    ASSERT_EQ(frame.size(), 310U);
    EXPECT_EQ(Bytes(frame.begin() + 1, frame.begin() + 3), (Bytes{0x01, 0x33}));
    EXPECT_EQ(Bytes(frame.begin() + 7, frame.begin() + 9), (Bytes{0x01, 0x2C}));
    EXPECT_EQ(Bytes(frame.begin() + 9, frame.end() - 1), data);
    EXPECT_EQ(frame.back(), 0x03);
}

TEST(SwitchControlTelnetClientHost, AddsZone2OnlyToAnIpv6LiteralWithoutZone)
{
    struct Row
    {
        std::string address;
        std::string host;
    };
    // A zone already present is kept, be it a name or a number. IPv4 addresses, host names and the
    // empty string pass through unchanged.
    std::vector<Row> const rows{
        {"::1", "::1%2"},
        {"fe80::1", "fe80::1%2"},
        {"2001:db8::17", "2001:db8::17%2"},
        {"fe80::1%eth0", "fe80::1%eth0"},
        {"fe80::1%3", "fe80::1%3"},
        {"192.0.2.1", "192.0.2.1"},
        {"swunit.local", "swunit.local"},
        {"", ""},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.address);
        EXPECT_EQ(SwitchControlTelnetClient::HostOf(row.address), row.host);
    }
}

TEST(SwitchControlTelnetClientHost, ANameThatDoesNotResolveLeavesTheConstructor)
{
    try {
        // The top-level domain .invalid is reserved and never resolves, so the outcome does not
        // depend on the network's names. The exception leaves Create itself; no half-made client
        // is returned.
        SwitchControlTelnetClientFactory().Create("swCtl0", "I2c", "no-such-host.invalid", 1002, nullptr);
        FAIL() << "no exception";
    } catch (std::runtime_error const& e) {
        // Only the beginning is compared, because the rest of the text may differ between systems.
        EXPECT_TRUE(std::string(e.what()).starts_with("resolve")) << e.what();
    }
}

namespace {

// A unit's I2c connection to our switch unit, open.
class SwitchControlTelnetClientLink : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_i2c = m_factory.Create("swCtl0", "I2c", "fe80::1", 1002, nullptr);
        // Waits for the peer to have accepted the connection, so that a test's first write meets
        // an open link.
        ASSERT_TRUE(waitUntil([&] { return m_peer.command("CONNS") == "1 0"; }));
    }

    // The order of these members matters: the factory is built from the peer, and the client,
    // declared last, is destroyed first, while peer, factory and log still exist.
    LogLines m_log;
    SwUnitPeer m_peer;
    SwUnitTestTelnetClientFactory m_factory{m_peer};
    std::unique_ptr<ISwitchControlTelnetClient> m_i2c;
};

} // namespace

TEST_F(SwitchControlTelnetClientLink, LogsAFrameAndDeliversItWithItsByte255Intact)
{
    EXPECT_EQ(m_i2c->Name(), "swCtl0.I2c.telnet");
    auto const created = m_factory.created();
    ASSERT_EQ(created.size(), 1U);
    EXPECT_EQ(created[0].name, "swCtl0.I2c");
    EXPECT_EQ(created[0].port, 1002U);

    std::vector<Bytes> answers;
    // The answers arrive outside the test's thread, so the callback and the polling below share
    // the list under this lock.
    std::mutex mutex;
    m_i2c->MessageReceivedCallbackSet([&](Bytes const& chunk) {
        std::lock_guard lock(mutex);
        answers.push_back(chunk);
    });
    // In the telnet protocol 255 introduces a command and is doubled when sent as data. This frame
    // ends its data with it to show that the client does no such thing.
    Bytes const frame = Messages::MessageWrite(Slave::Expander2, 0, {0x06, 0x00, 0xFF});
    m_i2c->Write(frame);
    ASSERT_TRUE(waitUntil([&] { return !m_peer.frames().empty(); }));
    auto const frames = m_peer.frames();
    ASSERT_EQ(frames.size(), 1U);
    // Ten bytes of framing and three of data; a doubled 255 would make it 14.
    EXPECT_EQ(frames[0].bytes.size(), 13U);
    EXPECT_EQ(frames[0].bytes, frame);
    EXPECT_EQ(frames[0].answer, (Bytes{0x06, 0x57}));
    // Expects one chunk with exactly the peer's answer, again with nothing filtered or added. The
    // answer can arrive after the peer has recorded the frame, hence a second wait.
    EXPECT_TRUE(waitUntil([&] {
        std::lock_guard lock(mutex);
        return answers == std::vector<Bytes>{{0x06, 0x57}};
    }));
    // The callback refers to the local list and mutex, while the client belongs to the fixture and
    // lives longer. It has to be removed before those locals go away.
    m_i2c->MessageReceivedCallbackSet(nullptr);

    EXPECT_EQ(m_log.count("SwitchControlTelnetClient Write swCtl0.I2c.telnet writing message ({0x02, 0x00, 0x0a, "
                          "0x03, 0x23, 0x00, 0x57, 0x00, 0x03, 0x06, 0x00, 0xff, 0x03})"),
              1U)
        << m_log.output();
    // The log has listened since before the connection was made, so neither connecting nor the
    // answer may log at this level.
    EXPECT_EQ(m_log.texts("info").size(), 1U);
}

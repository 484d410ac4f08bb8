// The switch unit's type plate read through its I2C bridge, against our
// switch unit (tools/swunitsim).

#include <algorithm>
#include <chrono>
#include <functional>
#include <iomanip>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/LogLines.h"
#include "kit/SwUnitPeer.h"
#include "kx/testing/Wait.h"
#include "switchControl/EepromAccess.h"
#include "switchControl/SwitchControlTelnetClient.h"
#include "switchControl/SwitchControlTypeplate.h"

using namespace businesslogic::vtx;
using namespace businesslogic::vtx::test;
using namespace std::chrono_literals;
using kx::testing::waitUntil;
using Bytes = std::vector<unsigned char>;
using Slave = SwitchControlTelnetClient::SlaveAddresses;
using Messages = SwitchControlTelnetClient::MessageFactory;

namespace {

// Long enough for an answer on a loaded machine; the wait is taken in full.
constexpr auto answerWait = 1000ms;
constexpr auto silenceWait = 50ms;

// An ident block whose bytes hold 0xFF (hwCode, readCode) and 0x1B
// (variant, readCode): data bytes that telnet and terminal handling could
// take for commands.
constexpr char const* scenario = R"({"eeprom": {"windowSize": 256, "alignment": 16, "blocks": [{"type": "ident",
    "name": "SWU4-N", "partNumber": "5012.3456", "variant": 27, "hwCode": 255, "productIndex": "01.27",
    "serialNumber": 100234, "productDate": "2023-06-14", "readCode": 7167, "testInstruction": "02.55"}]}})";

// typeplateValues() starts to cut at the end of this text, so it must include the line feed before
// the first field.
std::string const typeplateLine = "SwitchControlDriver _TypeplateRead swCtl0 Ident2:...\n";
std::string const typeplateFailed = "SwitchControlDriver _TypeplateRead swCtl0 Exception occurred during getting typeplate";

// The values of the type-plate line under the peer's names for them.
std::map<std::string, std::string> typeplateValues(std::string const& line)
{
    std::map<std::string, std::string> const names{
        {"name", "name"},         {"partNo", "partNumber"},       {"variant", "variant"},
        {"serialNo", "serialNumber"}, {"hwCode", "hwCode"},       {"productDate", "productDate"},
        {"productIdx", "productIndex"}, {"readCode", "readCode"}, {"eepromSize", "eepromSize"},
        {"alignment", "alignment"}, {"testInstruction", "testInstruction"},
    };
    std::map<std::string, std::string> values;
    std::istringstream lines(line.substr(typeplateLine.size()));
    for (std::string entry; std::getline(lines, entry);) {
        // Each value starts at column 17, after label, colon and padding. An entry shorter than
        // that makes substr() throw, which fails the test.
        constexpr std::size_t labelWidth = 17;
        std::string label = entry.substr(0, entry.find(':'));
        // A label outside the map gets a "?" in front, a key the peer doesn't have, so an unknown
        // field fails the comparison and shows up by name.
        values[names.count(label) != 0 ? names.at(label) : "?" + label] = entry.substr(labelWidth);
    }
    return values;
}

// A client link to one peer loaded with the scenario, and the data a good read must return. The
// tests check an exchange from three sides: the returned bytes, the frames the peer saw and the
// log.
class SwitchControlEepromAccess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_i2c = m_factory.Create("swCtl0", "I2c", "fe80::1", 1002, nullptr);
        ASSERT_TRUE(waitUntil([&] { return m_peer.command("CONNS") == "1 0"; }));
        Bytes const image = m_peer.image();
        m_data.assign(image.begin(), image.begin() + 44);
    }

    std::size_t businessCount(std::string const& prefix) const
    {
        auto const texts = m_log.texts();
        return static_cast<std::size_t>(
            std::count_if(texts.begin(), texts.end(), [&](std::string const& text) { return text.starts_with(prefix); }));
    }

    // What read() must return for the given received bytes: it ends its result with two 0xFF, so
    // 44 bytes become 46 and no bytes become FF FF.
    Bytes withFfFf(Bytes bytes) const
    {
        bytes.push_back(0xFF);
        bytes.push_back(0xFF);
        return bytes;
    }

    // Members are destroyed from the last to the first: the client goes before the factory and the
    // peer it talks to, and the log outlives them.
    LogLines m_log;
    SwUnitPeer m_peer{scenario};
    SwUnitTestTelnetClientFactory m_factory{m_peer};
    std::unique_ptr<ISwitchControlTelnetClient> m_i2c;
    Bytes m_data; // the EEPROM's first 44 bytes
};

} // namespace

TEST_F(SwitchControlEepromAccess, ReadsTheImageAndLogsTheTypePlateThePeerHolds)
{
    // Without both bytes in the image the test would pass without trying the two values it is
    // about.
    ASSERT_NE(std::find(m_data.begin(), m_data.end(), 0xFF), m_data.end());
    ASSERT_NE(std::find(m_data.begin(), m_data.end(), 0x1B), m_data.end());

    EXPECT_EQ(EepromAccess(*m_i2c, answerWait).read(), withFfFf(m_data));
    auto const frames = m_peer.frames();
    // One read() is two exchanges, the write of the two address bytes and then the read of 44
    // bytes. Each is acknowledged, hence the two ACK lines below.
    ASSERT_EQ(frames.size(), 2U);
    EXPECT_EQ(frames[0].bytes, Messages::MessageWrite(Slave::Eeprom, 0, {0x00, 0x00}));
    EXPECT_EQ(frames[1].bytes, Messages::MessageRead(Slave::Eeprom, 0, 44));
    EXPECT_EQ(m_log.count("SwitchControlEepromAccess read ACK received"), 2U);
    EXPECT_EQ(m_log.count("SwitchControlEepromAccess operator() 2 bytes' received ({0x06, 0x57})"), 1U);
    EXPECT_EQ(m_log.texts("debug").back(), "SwitchControlEepromAccess read '46 bytes' received");
    EXPECT_TRUE(m_log.texts("error").empty());

    m_log.clear();
    auto const ident = SwitchControlTypeplateRead(*m_i2c, "swCtl0", answerWait);
    ASSERT_TRUE(ident.has_value()) << m_log.output();
    EXPECT_EQ(ident->hwCode, 255U);
    auto const info = m_log.texts("info");
    auto const line = std::find_if(info.begin(), info.end(), [](auto const& text) { return text.starts_with(typeplateLine); });
    ASSERT_NE(line, info.end()) << m_log.output();
    // A copy, because the log prints the alignment with its unit: 16 is expected as 16Bit.
    auto expected = m_peer.ident();
    expected["alignment"] += "Bit";
    EXPECT_EQ(typeplateValues(*line), expected);
    // std::getline() drops a final line feed without a trace, so typeplateValues() can't notice
    // one and the raw text has to be checked.
    EXPECT_EQ(line->back(), '5') << "no line feed after the last field";
}

TEST_F(SwitchControlEepromAccess, AFailedExchangeIsLoggedAndTheReadGoesOn)
{
    struct Row
    {
        std::string what;
        std::string request;
        std::string fault;
        std::chrono::milliseconds wait;
        // The bytes read() hands over before its closing FF FF, worked out from the EEPROM data.
        std::function<Bytes(Bytes const& data)> image;
        // Empty stands for one UNEXPECTED line, whose text the loop builds from image().
        std::vector<std::string> errors;
        bool typeplate;
    };
    // Listed twice for the silent unit, once for the address write and once for the read: a failed
    // first exchange doesn't stop the second.
    std::string const tooFew = "SwitchControlEepromAccess read FAILED - Number of received bytes (0) is lower than "
                               "expected (2).'";
    std::vector<Row> const rows{
        {"read refused", "eeprom.R", R"({"refuse": true})", answerWait, [](Bytes const&) { return Bytes{0x06, 0x53}; },
         {"SwitchControlEepromAccess read NACK received"}, false},
        // Only once: the read after it moved the unit's address on.
        {"address write refused", "eeprom.W", R"({"refuse": true, "times": 1})", answerWait, [](Bytes const& data) { return data; },
         {"SwitchControlEepromAccess read NACK received"}, true},
        {"silent unit", "any", R"({"silent": true})", silenceWait, [](Bytes const&) { return Bytes{}; },
         {tooFew, tooFew}, false},
        {"wrong first byte", "eeprom.R", R"({"firstByte": 21})", answerWait,
         [](Bytes const& data) {
             // An acknowledged answer loses its two leading bytes, an unexpected one is returned
             // whole: 2 + 44 bytes here, 48 with FF FF.
             Bytes answer{0x15, 0x52};
             answer.insert(answer.end(), data.begin(), data.end());
             return answer;
         },
         {}, false},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.what);
        // A fault without a times limit stays in force and would spill over into the next row.
        m_peer.clearFaults();
        m_peer.fault(row.request, row.fault);
        m_log.clear();

        Bytes const image = EepromAccess(*m_i2c, row.wait).read();
        EXPECT_EQ(image, withFfFf(row.image(m_data)));
        auto errors = m_log.texts("error");
        if (row.errors.empty()) {
            ASSERT_EQ(errors.size(), 1U);
            std::ostringstream hex;
            // setw() holds for one output only, so it is set again for each byte; the cast keeps
            // the byte from being printed as a character. The closing FF FF isn't part of the
            // logged answer.
            for (unsigned char byte : row.image(m_data)) {
                hex << std::hex << std::setfill('0') << std::setw(2) << static_cast<unsigned int>(byte);
            }
            EXPECT_EQ(errors[0], "SwitchControlEepromAccess read UNEXPECTED answer (0x" + hex.str() + ") received");
        } else {
            EXPECT_EQ(errors, row.errors);
        }
        EXPECT_EQ(m_log.texts("debug").back(), "SwitchControlEepromAccess read '" + std::to_string(image.size()) +
                                                   " bytes' received");

        m_log.clear();
        // The refused address write has used up its one time in read() above, so only that row
        // gets a type plate.
        EXPECT_EQ(SwitchControlTypeplateRead(*m_i2c, "swCtl0", row.wait).has_value(), row.typeplate);
        EXPECT_EQ(m_log.count(typeplateFailed), row.typeplate ? 0U : 1U);
    }
    // Still the connection from SetUp(): none of the faults made the client connect again.
    EXPECT_EQ(m_peer.command("CONNS"), "1 0");
}

TEST_F(SwitchControlEepromAccess, AnAnswerSplitInsideADoubled255IsReassembled)
{
    // It has to be the first 255: the bytes before it aren't doubled, so its index in the data is
    // also its distance from the two leading bytes on the wire.
    auto const ff = std::find(m_data.begin(), m_data.end(), 0xFF);
    ASSERT_NE(ff, m_data.end());
    // On the wire: 06 52, then the data with the first 255 as FF FF; the cut
    // falls between the two.
    std::size_t const cut = 2 + static_cast<std::size_t>(ff - m_data.begin()) + 1;
    // With the 255 at index 5, say, the cut is 2 + 5 + 1 = 8: the first piece ends in a lone FF,
    // and the second FF comes 200 ms later, well within answerWait.
    m_peer.fault("eeprom.R", R"({"split": [)" + std::to_string(cut) + R"(], "splitDelayMs": 200})");

    EXPECT_EQ(EepromAccess(*m_i2c, answerWait).read(), withFfFf(m_data));
    // One receipt for the address write and at least two for the split answer. TCP may cut the
    // stream further, so this is a lower bound.
    EXPECT_GE(businessCount("SwitchControlEepromAccess operator() "), 3U) << m_log.output();
    EXPECT_TRUE(m_log.texts("error").empty()) << m_log.output();
}

TEST_F(SwitchControlEepromAccess, AnAnswerAfterTheReadReturnedReachesNoBuffer)
{
    // Three times the wait of the read below, so the answer comes when that read is over. The
    // limit of one leaves the last read undisturbed.
    m_peer.fault("eeprom.R", R"({"delayMs": 1500, "times": 1})");
    EXPECT_EQ(EepromAccess(*m_i2c, 500ms).read(), withFfFf({}));
    EXPECT_EQ(businessCount("SwitchControlEepromAccess operator() "), 1U);

    // The connection has taken in the late answer.
    ASSERT_TRUE(waitUntil([&] { return m_log.output().find("swCtl0.I2c.telnet _ReadComplete '0x0652") != std::string::npos; },
                          std::chrono::seconds(10)));
    EXPECT_EQ(businessCount("SwitchControlEepromAccess operator() "), 1U);

    m_log.clear();
    // Bytes left over from the late answer would show up in this image.
    EXPECT_EQ(EepromAccess(*m_i2c, answerWait).read(), withFfFf(m_data));
    EXPECT_EQ(businessCount("SwitchControlEepromAccess operator() "), 2U);
}

TEST_F(SwitchControlEepromAccess, WriteAndSizeAreRefusedWithoutContactingTheUnit)
{
    EepromAccess access(*m_i2c);
    EXPECT_FALSE(access.write({0x01, 0x02}, 0));
    EXPECT_EQ(access.eepromSize(), 0U);
    EXPECT_EQ(m_log.texts("warning"), (std::vector<std::string>{"SwitchControlEepromAccess write !implemented",
                                                                "SwitchControlEepromAccess eepromSize !implemented"}));

    // A frame sent afterwards is the first the unit sees.
    Bytes const probe = Messages::MessageRead(Slave::Expander1, 0, 2);
    // That nothing was sent can't be waited for. This frame takes the same link, so an earlier one
    // would arrive ahead of it and make two.
    m_i2c->Write(probe);
    ASSERT_TRUE(waitUntil([&] { return !m_peer.frames().empty(); }));
    auto const frames = m_peer.frames();
    ASSERT_EQ(frames.size(), 1U);
    EXPECT_EQ(frames[0].bytes, probe);
}

/*
 * Builds the engine and its fake connection for a test, sends commands through the connection and
 * reads the recorded deliveries back. start() has to run before the other fixture methods, since
 * they use the engine and connection it creates. The free functions build command bytes, checksums
 * and the demo scenario without any engine.
 */
#include "SimFixture.h"

#include <cstdio>

#include "businesslogic/vtx/Crc32.h"

namespace kxmbsim::test {

// "%x" pads nothing, so a checksum with leading zeros comes out shorter than 8 digits.
std::string crcHex(const std::string& text)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%x",
                  businesslogic::vtx::crc32(reinterpret_cast<const unsigned char*>(text.data()), // text bytes
                                            static_cast<unsigned>(text.size())));
    return buffer;
}

std::vector<std::uint8_t> commandHeader(unsigned major, unsigned minor, unsigned bus, unsigned module,
                                        std::size_t total)
{
    std::vector<std::uint8_t> header(37, 0);
    header[0] = static_cast<std::uint8_t>(major);
    header[1] = static_cast<std::uint8_t>(minor);
    // One byte per module, four modules per bus: bus 1, module 2 sets byte 2 + 4 + 2 = 8.
    header[2 + 4 * bus + module] = 1;
    header[34] = 1;
    // `total` must be at least 37, or the unsigned subtraction wraps. A total of 337 gives 300,
    // stored low byte first as 0x2c, 0x01.
    const std::size_t length = total - 37;
    header[35] = static_cast<std::uint8_t>(length & 0xff);
    header[36] = static_cast<std::uint8_t>(length >> 8);
    return header;
}

std::vector<std::uint8_t> eepromCommand(unsigned major, unsigned minor, unsigned bus, unsigned module,
                                        std::uint32_t address, std::uint32_t length)
{
    // Passing 37 as the total makes the header's length field 0.
    std::vector<std::uint8_t> command = commandHeader(major, minor, bus, module, 37);
    for (unsigned i = 0; i < 4; ++i) {
        command.push_back(static_cast<std::uint8_t>(address >> (8 * i)));
    }
    for (unsigned i = 0; i < 4; ++i) {
        command.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
    }
    return command;
}

void SimFixture::start(Scenario scenario)
{
    EngineOptions options;
    options.scenario = std::move(scenario);
    options.models = demoRegistry();
    options.clock = m_clock;
    m_engine = std::make_shared<Engine>(std::move(options));
    m_connection = std::make_unique<FakeShmConnection>(m_engine);
    // The ack callback is set first, because the next call starts the connection.
    m_connection->initAck([](kxsharedmemory::ReceivedBuffer) {});
    m_connection->initPvAndStart([](kxsharedmemory::ReceivedBuffer) {});
}

std::vector<Message> SimFixture::delivered(Direction direction)
{
    // Without this wait, answers still being worked on would be missing. The record is not emptied
    // by reading, so later calls return earlier messages again.
    EXPECT_TRUE(m_engine->sync());
    return decodeAll(m_connection->captured(direction));
}

unsigned SimFixture::send(const std::string& text, unsigned channel)
{
    const auto number = m_connection->sendCmd(text, channel);
    EXPECT_TRUE(number.has_value());
    return number.value_or(0);
}

unsigned SimFixture::sendBinary(unsigned dataType, const std::vector<std::uint8_t>& data, unsigned channel)
{
    const auto number = m_connection->sendCmdBinary(dataType, data.data(), static_cast<unsigned>(data.size()), channel);
    EXPECT_TRUE(number.has_value());
    return number.value_or(0);
}

std::vector<Message> SimFixture::acksOf(unsigned msgCnt)
{
    std::vector<Message> parts;
    for (auto& m : acks()) {
        if (m.msgCnt == msgCnt) {
            parts.push_back(std::move(m));
        }
    }
    return parts;
}

Scenario demoScenario()
{
    Scenario scenario;
    scenario.version = "KX-MB 2.4.1";
    scenario.boards.push_back({BoardSlot::acb(), 1, std::nullopt});
    scenario.boards.push_back({BoardSlot::amp(1, 2), kDemoType, std::nullopt});
    return scenario;
}

} // namespace kxmbsim::test

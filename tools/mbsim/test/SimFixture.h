#pragma once

// What the simulator's tests share: messages read back from the layout
// alone (offsets written out here, not the library's readers), and an
// engine on a manual clock behind a started FakeShmConnection.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DemoBoardModel.h"
#include "kxmbsim/Engine.h"
#include "kxmbsim/FakeShmConnection.h"
#include "tarvel/system/Exception.h"

namespace kxmbsim::test {

/// One 1,024-byte message, its header fields and its data bytes.
struct Message
{
    unsigned channel = 0;
    unsigned msgCnt = 0;
    unsigned part = 0;
    unsigned partSum = 0;
    unsigned dataType = 0;
    unsigned dataSize = 0;
    /// dataSize bytes, at most 1,015.
    std::vector<std::uint8_t> data;
};

inline unsigned le16(const std::uint8_t* at)
{
    return at[0] | (at[1] << 8);
}

inline std::uint32_t le32(const std::uint8_t* at)
{
    return std::uint32_t{at[0]} | (std::uint32_t{at[1]} << 8) | (std::uint32_t{at[2]} << 16) |
           (std::uint32_t{at[3]} << 24);
}

inline Message decode(const kxsharedmemory::PayloadBytes& bytes)
{
    Message m;
    m.channel = bytes[0];
    m.msgCnt = le16(&bytes[1]);
    m.part = bytes[3];
    m.partSum = bytes[4];
    m.dataType = le16(&bytes[5]);
    m.dataSize = le16(&bytes[7]);
    const std::size_t size = m.dataSize > 1015 ? 1015 : m.dataSize;
    m.data.assign(bytes.begin() + 9, bytes.begin() + 9 + static_cast<std::ptrdiff_t>(size));
    return m;
}

inline std::vector<Message> decodeAll(const std::vector<kxsharedmemory::PayloadBytes>& messages)
{
    std::vector<Message> result;
    for (const auto& bytes : messages) {
        result.push_back(decode(bytes));
    }
    return result;
}

/// The data of all messages joined, as text.
inline std::string joinedText(const std::vector<Message>& messages)
{
    std::string text;
    for (const auto& m : messages) {
        text.append(m.data.begin(), m.data.end());
    }
    return text;
}

inline std::vector<std::uint8_t> joinedData(const std::vector<Message>& messages)
{
    std::vector<std::uint8_t> data;
    for (const auto& m : messages) {
        data.insert(data.end(), m.data.begin(), m.data.end());
    }
    return data;
}

/// Lower-case hexadecimal CRC-32 of `text` (the product's crc32).
std::string crcHex(const std::string& text);

/// A 37-byte command header: class, type, destination byte of one module,
/// flag 1, length = total - 37.
std::vector<std::uint8_t> commandHeader(unsigned major, unsigned minor, unsigned bus, unsigned module,
                                        std::size_t total);
/// A 45-byte EEPROM command (address at 37, length at 41); its length field
/// at 35 stays 0, as the driver sends it.
std::vector<std::uint8_t> eepromCommand(unsigned major, unsigned minor, unsigned bus, unsigned module,
                                        std::uint32_t address, std::uint32_t length);

/// An engine on a manual clock, the demo model registered, behind a
/// started connection whose callbacks do nothing (the connection records
/// what it delivers). Public, so that tables of cases can drive it.
class SimFixture : public ::testing::Test
{
public:
    using Direction = FakeShmConnection::Direction;

    /// Builds engine and connection and starts the connection.
    void start(Scenario scenario = {});

    /// Waits for the engine, then the deliveries of one direction.
    std::vector<Message> delivered(Direction direction);
    std::vector<Message> acks() { return delivered(Direction::Ack); }
    std::vector<Message> statusMessages() { return delivered(Direction::Status); }

    /// Sends a text command on channel 4 and returns its number.
    unsigned send(const std::string& text, unsigned channel = 4);
    unsigned sendBinary(unsigned dataType, const std::vector<std::uint8_t>& data, unsigned channel = 4);

    /// The acknowledgement parts of one message number.
    std::vector<Message> acksOf(unsigned msgCnt);

    std::shared_ptr<ManualClock> m_clock = std::make_shared<ManualClock>();
    std::shared_ptr<Engine> m_engine;
    std::unique_ptr<FakeShmConnection> m_connection;
};

/// A scenario with the demo board at amp 1.2 and an ACB without model.
Scenario demoScenario();

} // namespace kxmbsim::test

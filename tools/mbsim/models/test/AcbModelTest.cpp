// The ACB model behind the engine: its command decoded into its state, its
// text commands answered from that state, and its records on the wire, read
// back from the message bytes by offset.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kxmbsim/Engine.h"
#include "kxmbsim/FakeShmConnection.h"
#include "kxmbsim/models/AcbModel.h"
#include "kxsharedmemory/Payload.h"

namespace kxmbsim::models {
namespace {

using Direction = FakeShmConnection::Direction;

// Reads two bytes low byte first, so 4e 0c gives 0x0c4e. The at() calls throw on a record that is
// too short instead of reading past its end.
unsigned le16(const std::vector<std::uint8_t>& data, std::size_t at)
{
    return data.at(at) | (data.at(at + 1) << 8);
}

// Builds the 32 bits by shifting, low byte first, so the result does not depend on the host's byte
// order. The bits are then copied into the float with memcpy, because reading them through a float
// pointer would break the aliasing rules.
float f32(const std::vector<std::uint8_t>& data, std::size_t at)
{
    std::uint32_t bits = 0;
    for (unsigned i = 0; i < 4; ++i) {
        bits |= std::uint32_t{data.at(at + i)} << (8 * i);
    }
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

/// A 498-byte ACB command addressed to 0.0 with nothing set.
std::vector<std::uint8_t> acbCommand()
{
    // A command is 37 header bytes followed by the body, and 461 is 498 - 37. Byte 2 is the
    // destination entry of module 0.0.
    std::vector<std::uint8_t> command(498, 0);
    command[0] = 1;
    command[1] = 1;
    command[2] = 1;
    command[34] = 1;
    // The body length goes low byte first: 461 is 0x1cd, so byte 35 is 0xcd and byte 36 is 1. A
    // test that changes the command size must change this too.
    command[35] = 461 & 0xff;
    command[36] = 461 >> 8;
    return command;
}

class AcbModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The registry gets its model before the engine is built from it. The options are moved
        // into the engine, so nothing may be set on them afterwards.
        auto registry = std::make_shared<BoardModelRegistry>();
        addAcbModel(*registry);
        EngineOptions options;
        options.scenario.boards.push_back({BoardSlot::acb(), kAcbType, std::nullopt});
        options.models = registry;
        options.clock = m_clock;
        m_engine = std::make_shared<Engine>(std::move(options));
        m_connection = std::make_unique<FakeShmConnection>(m_engine);
        // The callbacks do nothing because the tests read answers and records from what the
        // connection captured.
        m_connection->initAck([](kxsharedmemory::ReceivedBuffer) {});
        m_connection->initPvAndStart([](kxsharedmemory::ReceivedBuffer) {});
    }

    /// The answer's payload without its checksum ("OK 5A 01", "ERR 30").
    std::string answer(const std::string& text)
    {
        // Old captures are dropped first, since the check below expects exactly one answer and
        // earlier commands would be counted too. The capture is read after sync().
        m_connection->clearCaptured();
        EXPECT_TRUE(m_connection->sendCmd(text, 4).has_value());
        EXPECT_TRUE(m_engine->sync());
        const auto acks = m_connection->captured(Direction::Ack);
        if (acks.size() != 1) {
            ADD_FAILURE() << acks.size() << " answers to " << text;
            return {};
        }
        const auto message = kxsharedmemory::toPayload(acks[0]);
        std::string payload(message.data.begin(), message.data.begin() + message.dataSize);
        // Cuts at the last space, which removes the checksum and keeps spaces inside the answer.
        // Without a space, rfind gives npos and the whole payload is returned.
        payload = payload.substr(0, payload.rfind(' '));
        return payload;
    }

    /// The result byte of module 0.0 in the answer to a hardware access.
    unsigned hwAccess(const std::vector<std::uint8_t>& command)
    {
        m_connection->clearCaptured();
        EXPECT_TRUE(m_connection->sendCmdBinary(4, command.data(), static_cast<unsigned>(command.size()), 4));
        EXPECT_TRUE(m_engine->sync());
        const auto acks = m_connection->captured(Direction::Ack);
        EXPECT_EQ(acks.size(), 1u);
        // Result bytes start at 18 and are indexed by 4 * bus + module, so 0.0 is byte 18. A
        // missing answer returns 0, the same as a refusal, but the expectation above has then
        // already failed the test.
        return acks.empty() ? 0 : kxsharedmemory::toPayload(acks[0]).data[18];
    }

    void withModel(const std::function<void(AcbModel&)>& f) { m_engine->withModel<AcbModel>(BoardSlot::acb(), f); }

    /// The data bytes of every status message emitted by `emit`.
    std::vector<std::pair<unsigned, std::vector<std::uint8_t>>> records(const std::function<void()>& emit)
    {
        // Clearing before emit() keeps out records and answers of earlier steps. Each pair holds
        // the data type and the first dataSize bytes, in the order captured.
        m_connection->clearCaptured();
        emit();
        EXPECT_TRUE(m_engine->sync());
        std::vector<std::pair<unsigned, std::vector<std::uint8_t>>> result;
        for (const auto& bytes : m_connection->captured(Direction::Status)) {
            const auto message = kxsharedmemory::toPayload(bytes);
            const auto first = message.data.begin();
            result.emplace_back(message.dataType, std::vector<std::uint8_t>(first, first + message.dataSize));
        }
        return result;
    }

    // The clock is shared with the engine through the options. Members are destroyed in reverse
    // order, so the connection goes before the engine it was built on.
    std::shared_ptr<ManualClock> m_clock = std::make_shared<ManualClock>();
    std::shared_ptr<Engine> m_engine;
    std::unique_ptr<FakeShmConnection> m_connection;
};

// The state is seeded with non-zero values first. An entry without its marker that was taken
// anyway would overwrite them with the zeros or stray values of the command.
TEST_F(AcbModelTest, HardwareAccessSetsOnlyTheEntriesThatCarryTheirMarker)
{
    withModel([](AcbModel& m) {
        m.gpioOutputs[10] = true;
        m.registers[4] = 77;
        m.potis[0] = 5;
    });
    auto command = acbCommand();
    // The body has three runs of entries: 2-byte outputs from 37, 5-byte registers from 413 and
    // 10-byte potentiometers from 468. Output 47 has its marker at 131 and its value at 132. The
    // last output, 187, ends at 412, just before the registers.
    command[37 + 2 * 47] = 1;
    command[37 + 2 * 47 + 1] = 1;
    command[37 + 2 * 187] = 1; // the last output, cleared
    // A register entry is a marker and a 16-bit value, low byte first: 500 is 0x1f4, sent as f4
    // 01.
    command[413 + 5 * 3] = 1;
    command[413 + 5 * 3 + 1] = 500 & 0xff;
    command[413 + 5 * 3 + 2] = 500 >> 8;
    // A potentiometer entry has its marker at +0 and its value from +4, so 23 01 reads as 0x123.
    // Entry 2 fills bytes 488 to 497, the end of the command.
    command[468 + 10 * 2] = 1;
    command[468 + 10 * 2 + 4] = 0x23;
    command[468 + 10 * 2 + 5] = 0x01;
    // Values without their marker are not taken.
    command[37 + 2 * 10 + 1] = 0;
    command[413 + 5 * 4 + 1] = 9;

    EXPECT_EQ(hwAccess(command), 1u);

    withModel([](AcbModel& m) {
        EXPECT_TRUE(m.gpioOutputs[47]);
        EXPECT_TRUE(m.gpioOutputs[10]);
        EXPECT_FALSE(m.gpioOutputs[187]);
        EXPECT_EQ(m.registers[3], 500u);
        EXPECT_EQ(m.registers[4], 77u);
        EXPECT_EQ(m.potis[2], 0x123u);
        EXPECT_EQ(m.potis[0], 5u);
        EXPECT_EQ(m.commands, 1u);
    });
}

// Output 5 is valid and comes before the bad output 6. It must still stay off, so the model has to
// check the whole body before it applies any of it. A refused command is not counted either.
TEST_F(AcbModelTest, AGpioValueOtherThanZeroOrOneRefusesTheWholeCommand)
{
    auto command = acbCommand();
    command[37 + 2 * 5] = 1;
    command[37 + 2 * 5 + 1] = 1;
    command[37 + 2 * 6] = 1;
    command[37 + 2 * 6 + 1] = 2;

    EXPECT_EQ(hwAccess(command), 0u);

    withModel([](AcbModel& m) {
        EXPECT_FALSE(m.gpioOutputs[5]);
        EXPECT_EQ(m.commands, 0u);
    });
}

TEST_F(AcbModelTest, TextCommandsAnswerFromTheState)
{
    withModel([](AcbModel& m) {
        m.potis = {0x3ff, 0x80, 7};
        m.potiEeproms = {1, 2, 0x1a};
        m.memory[0] = 0x5a;
        m.memory[1] = 0x01;
    });
    struct Case
    {
        std::string command;
        std::string answer;
    };
    // The cases run in order on one model and later ones rely on earlier ones: "#33 1 300" stores
    // what "#32 1" then reads. Arguments are decimal and values come back in hex, so 300 returns
    // as 12c. "#31" takes its addresses first and then as many values: "0 1 90 0" puts 90 at
    // address 0 and 0 at address 1, which "#30 1 0" reads back as 00 5A.
    const std::vector<Case> cases = {
        {"#28 0", "OK 3ff"},
        {"#28 2", "OK 7"},
        {"#28 3", "ERR 28"},
        {"#28", "ERR 28"},
        {"#32 2", "OK 1a"},
        {"#30 0 1", "OK 5A 01"},
        {"#30 16", "ERR 30"},
        {"#33 1 300", "OK"},
        {"#32 1", "OK 12c"},
        {"#33 1 x", "ERR 33"},
        {"#31 0 1 90 0", "OK"},
        {"#30 1 0", "OK 00 5A"},
        {"#31 0 256", "ERR 31"},
        {"#31 0 1 2", "ERR 31"},
        {"#77 3", "OK"},
        {"#77", "ERR 77"},
        {"#76 1 0 1", "OK"},
        {"#76 2 0 1", "ERR 76"},
        {"#76 0 1 2", "ERR 76"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(answer(c.command), c.answer);
    }
    // Checks that the refused commands changed nothing: "#33 1 x" leaves 300 in place, "#31 0 256"
    // leaves 90, and "#76 0 1 2" leaves output 1 of port 0 off.
    withModel([](AcbModel& m) {
        EXPECT_EQ(m.potiEeproms[1], 300u);
        EXPECT_EQ(m.memory[0], 90u);
        EXPECT_EQ(m.memory[1], 0u);
        EXPECT_EQ(m.powerOff, 3u);
        EXPECT_TRUE(m.switchOutputs[1][0]);
        EXPECT_FALSE(m.switchOutputs[0][1]);
    });
}

TEST_F(AcbModelTest, EmitsTheThreeAcbRecordsAndOneRecordPerSwitchPort)
{
    // The ADC value carries both a converted number and a raw code, which come back from different
    // offsets of the same entry.
    m_engine->setProcessValue(BoardSlot::acb(), kAcbAdcTable, 14, {31.5, 0x0c4e, true});
    m_engine->setProcessValue(BoardSlot::acb(), kAcbRegisterTable, 4, {2950, 0, true});
    EXPECT_EQ(answer("#76 1 1 1"), "OK");

    const auto emitted = records([&] { m_engine->emitProcessValues(BoardSlot::acb()); });

    struct Expected
    {
        unsigned dataType;
        unsigned major;
        unsigned minor;
        unsigned port;
        unsigned channels;
        std::size_t entrySize;
    };
    // The first three records carry major 1. The last two carry major 5 and differ only in their
    // port, 0 and 1.
    const std::vector<Expected> expected = {
        {1, 1, 1, 0, 23, 7}, {2, 1, 1, 0, 69, 2}, {3, 1, 1, 0, 8, 5}, {2, 5, 1, 0, 2, 2}, {2, 5, 1, 1, 2, 2},
    };
    // This must stop the test on a mismatch, because the loop and the checks after it index the
    // emitted records directly.
    ASSERT_EQ(emitted.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& [dataType, data] = emitted[i];
        EXPECT_EQ(dataType, expected[i].dataType);
        EXPECT_EQ(data[0], expected[i].major);
        EXPECT_EQ(data[1], expected[i].minor);
        EXPECT_EQ(data[2], expected[i].port);
        EXPECT_EQ(data[3], 0u);
        EXPECT_EQ(le16(data, 4), expected[i].channels);
        // Entries start after 14 bytes, so the ADC record needs at least 14 + 23 * 7 = 175 bytes.
        // A longer record passes.
        ASSERT_GE(data.size(), 14 + expected[i].channels * expected[i].entrySize);
    }
    const auto& adc = emitted[0].second;
    // Entry 14 of the ADC record starts at 14 + 7 * 14 = 112, with its valid byte there, the raw
    // code at 113 and the float at 115.
    EXPECT_EQ(adc[14 + 7 * 14], 1u);
    EXPECT_EQ(le16(adc, 14 + 7 * 14 + 1), 0x0c4eu);
    EXPECT_FLOAT_EQ(f32(adc, 14 + 7 * 14 + 3), 31.5f);
    const auto& reg = emitted[2].second;
    // Register 4 starts at 14 + 5 * 4 = 34 and its number follows the first byte. It is the 2950
    // set as the value, not the raw code, which was 0.
    EXPECT_EQ(le16(reg, 14 + 5 * 4 + 1), 2950u);
    // The switch reports the output commanded on port 1 as its position 2.
    const auto& port1 = emitted[4].second;
    // Entries of the switch record are a valid byte and a level. Output index 1 is at 16 and 17,
    // and index 0, which was not switched, has its level at 15.
    EXPECT_EQ(port1[14 + 2 * 1], 1u);
    EXPECT_EQ(port1[14 + 2 * 1 + 1], 1u);
    EXPECT_EQ(port1[14 + 1], 0u);
}

} // namespace
} // namespace kxmbsim::models

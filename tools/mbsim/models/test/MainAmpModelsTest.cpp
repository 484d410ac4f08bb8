// The main-amplifier models behind the engine: a hardware-access command
// decoded into their state, the transistor reports it causes as they go on
// the wire (read back by offset), and the records they stream.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kxmbsim/Engine.h"
#include "kxmbsim/FakeShmConnection.h"
#include "kxmbsim/models/MainAmpModels.h"
#include "kxsharedmemory/Payload.h"

namespace kxmbsim::models {
namespace {

using Direction = FakeShmConnection::Direction;

// The two slots differ in both bus and module, so an answer or record sent for the wrong board
// does not match.
const BoardSlot kCde = BoardSlot::amp(1, 2);
const BoardSlot kFg = BoardSlot::amp(0, 3);

// Low byte first, so 09 00 00 00 gives 9. It throws if fewer than four bytes remain at `at`.
std::uint32_t le32(const std::vector<std::uint8_t>& data, std::size_t at)
{
    std::uint32_t value = 0;
    for (unsigned i = 0; i < 4; ++i) {
        value |= std::uint32_t{data.at(at + i)} << (8 * i);
    }
    return value;
}

// The counterpart of le32: 1234 is 0x4d2 and is written as d2 04 00 00. It throws if the field
// would run past the command.
void put32(std::vector<std::uint8_t>& data, std::size_t at, std::uint32_t value)
{
    for (unsigned i = 0; i < 4; ++i) {
        data.at(at + i) = static_cast<std::uint8_t>((value >> (8 * i)) & 0xff);
    }
}

/// A command of `size` bytes for the amplifier at `slot` with nothing set.
std::vector<std::uint8_t> command(const BoardSlot& slot, unsigned hwType, std::size_t size)
{
    std::vector<std::uint8_t> bytes(size, 0);
    bytes[0] = 3;
    bytes[1] = static_cast<std::uint8_t>(hwType);
    // The destination entries start at byte 2 with four modules per bus, so 1.2 sets byte 8 and
    // 0.3 sets byte 5.
    bytes[2 + 4 * slot.bus + slot.module] = 1;
    bytes[34] = 1;
    // The length covers what follows the 37 header bytes: a size of 185 gives 148, and 233 gives
    // 196. A size below 37 would wrap around.
    bytes[35] = static_cast<std::uint8_t>((size - 37) & 0xff);
    bytes[36] = static_cast<std::uint8_t>((size - 37) >> 8);
    return bytes;
}

// A DAC entry takes 10 bytes: the write code at +0, the value at +4 and the mode at +9. Byte +8 is
// left as it was, so a buffer can be used again by calling this for the same channels.
void dac(std::vector<std::uint8_t>& bytes, std::size_t offset, unsigned channel, std::uint32_t code,
         std::uint32_t value, std::uint8_t mode)
{
    const std::size_t at = offset + 10 * channel;
    put32(bytes, at, code);
    put32(bytes, at + 4, value);
    bytes.at(at + 9) = mode;
}

class MainAmpModelsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // One engine carries both amplifiers. The registry is filled before the engine is created,
        // and the clock is kept in the fixture so that a test can move time forward.
        auto registry = std::make_shared<BoardModelRegistry>();
        addMainAmpModels(*registry);
        EngineOptions options;
        options.scenario.boards.push_back({kCde, kMainAmpCdeType, std::nullopt});
        options.scenario.boards.push_back({kFg, kMainAmpFgType, std::nullopt});
        options.models = registry;
        options.clock = m_clock;
        m_engine = std::make_shared<Engine>(std::move(options));
        m_connection = std::make_unique<FakeShmConnection>(m_engine);
        m_connection->initAck([](kxsharedmemory::ReceivedBuffer) {});
        m_connection->initPvAndStart([](kxsharedmemory::ReceivedBuffer) {});
    }

    /// The result byte of the addressed module, with the status messages
    /// the command caused (data type and data).
    unsigned send(const std::vector<std::uint8_t>& bytes, const BoardSlot& slot)
    {
        // Clearing here means that status() afterwards returns only what has been captured since
        // this command, including reports that come later when the clock moves.
        m_connection->clearCaptured();
        EXPECT_TRUE(m_connection->sendCmdBinary(4, bytes.data(), static_cast<unsigned>(bytes.size()), 4));
        EXPECT_TRUE(m_engine->sync());
        const auto acks = m_connection->captured(Direction::Ack);
        EXPECT_EQ(acks.size(), 1u);
        // The result byte is at 18 + 4 * bus + module, which is 24 for 1.2 and 21 for 0.3. Zero
        // also stands for a missing answer, which the line above reports as a failure.
        return acks.empty() ? 0 : kxsharedmemory::toPayload(acks[0]).data[18 + 4 * slot.bus + slot.module];
    }

    // Reads the capture without clearing it or syncing the engine. Call it after send() or after a
    // sync(), or newly caused messages may be missed.
    std::vector<std::pair<unsigned, std::vector<std::uint8_t>>> status()
    {
        std::vector<std::pair<unsigned, std::vector<std::uint8_t>>> result;
        for (const auto& bytes : m_connection->captured(Direction::Status)) {
            const auto message = kxsharedmemory::toPayload(bytes);
            const auto first = message.data.begin();
            result.emplace_back(message.dataType, std::vector<std::uint8_t>(first, first + message.dataSize));
        }
        return result;
    }

    std::shared_ptr<ManualClock> m_clock = std::make_shared<ManualClock>();
    std::shared_ptr<Engine> m_engine;
    std::unique_ptr<FakeShmConnection> m_connection;
};

// Sends mode 9 on the transistor channels, expects silence until the delay has passed, then one
// report per transistor in order. Mode 1 is then sent to the same channels and must cause none.
TEST_F(MainAmpModelsTest, TransistorCommandsReportEachTransistorAfterTheDelay)
{
    struct Case
    {
        const char* name;
        BoardSlot slot;
        unsigned hwType;
        std::size_t size;
        std::size_t dacOffset;
        std::vector<unsigned> channels;
        unsigned reports;
    };
    // The number of reports is given apart from the channels because they differ on the FG: eight
    // channels are written but seven reports come back. On the CDE both are ten.
    const std::vector<Case> cases = {
        {"CDE", kCde, kMainAmpCdeType, 185, 45, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 10},
        {"FG", kFg, kMainAmpFgType, 233, 43, {8, 6, 4, 2, 14, 12, 10, 0}, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The delay is set before the command is sent, and the clock is later advanced by the same
        // 50 ms. Both numbers must change together.
        m_engine->withModel<MainAmpModel>(c.slot,
                                          [](MainAmpModel& m) { m.reportDelay = std::chrono::milliseconds(50); });
        auto bytes = command(c.slot, c.hwType, c.size);
        for (const unsigned channel : c.channels) {
            // Each channel gets its own value, 100 plus its number, so a value stored under the
            // wrong channel can be told apart.
            dac(bytes, c.dacOffset, channel, 2, 100 + channel, 9);
        }
        ASSERT_EQ(send(bytes, c.slot), 1u);
        // The command is answered at once, but with the clock standing still no report may have
        // been sent yet.
        EXPECT_TRUE(status().empty());

        m_clock->advance(std::chrono::milliseconds(50));
        ASSERT_TRUE(m_engine->sync());
        const auto reports = status();
        ASSERT_EQ(reports.size(), c.reports);
        for (unsigned t = 0; t < c.reports; ++t) {
            SCOPED_TRACE(t);
            const auto& [type, data] = reports[t];
            EXPECT_EQ(type, 5u);
            // The last field read below is four bytes from 22, so 26 bytes are needed. Stopping
            // here keeps the plain indexing within the data.
            ASSERT_GE(data.size(), 26u);
            EXPECT_EQ(data[0], 3u);
            EXPECT_EQ(data[1], c.hwType);
            EXPECT_EQ(data[2], c.slot.bus);
            EXPECT_EQ(data[3], c.slot.module);
            // Byte 12 is the transistor's number, counted from 0 in report order and not by DAC
            // channel. The FG's first report therefore carries 0 although its first listed channel
            // is 8.
            EXPECT_EQ(data[12], t);
            EXPECT_EQ(le32(data, 14), 9u);
            EXPECT_EQ(le32(data, 18), 3u);
            EXPECT_EQ(le32(data, 22), 2u);
        }
        // The stored DACs are indexed by wire channel: the first one checked is 0 with value 100
        // on the CDE, and 8 with value 108 on the FG.
        m_engine->withModel<MainAmpModel>(c.slot, [&c](MainAmpModel& m) {
            EXPECT_EQ(m.transistorMode, 9u);
            EXPECT_EQ(m.dacs[c.channels[0]], (DacEntry{2, 100 + c.channels[0], {0, 9}}));
        });

        // transProtect: no reports.
        m_connection->clearCaptured();
        // The buffer from above is reused, so the same channels are overwritten with value 0 and
        // mode 1.
        for (const unsigned channel : c.channels) {
            dac(bytes, c.dacOffset, channel, 2, 0, 1);
        }
        ASSERT_EQ(send(bytes, c.slot), 1u);
        // A second is twenty times the report delay, so a report that was merely late would be
        // captured by now.
        m_clock->advance(std::chrono::seconds(1));
        ASSERT_TRUE(m_engine->sync());
        EXPECT_TRUE(status().empty());
    }
}

TEST_F(MainAmpModelsTest, CdeCommandSetsOnlyTheMarkedEntries)
{
    // Potentiometer 3 gets a value the command does not mark, and it must still be 7 at the end.
    m_engine->withModel<MainAmpCdeModel>(kCde, [](MainAmpCdeModel& m) { m.potis[3] = 7; });
    auto bytes = command(kCde, kMainAmpCdeType, 185);
    bytes[37 + 2 * 2] = 1;
    bytes[37 + 2 * 2 + 1] = 1;
    // With mode 0 the entry is stored, but no transistor mode is set and no report follows.
    dac(bytes, 45, 9, 1, 1234, 0);
    // The four potentiometer entries run from 145 to the end at 185, 10 bytes each. Entry 1 has
    // its write code at 155 and its value, 37, at 159.
    put32(bytes, 145 + 10 * 1, 1);
    put32(bytes, 145 + 10 * 1 + 4, 37);
    ASSERT_EQ(send(bytes, kCde), 1u);
    EXPECT_TRUE(status().empty());
    m_engine->withModel<MainAmpCdeModel>(kCde, [](MainAmpCdeModel& m) {
        EXPECT_EQ(m.gpioOutputs, (std::vector<bool>{false, false, true, false}));
        EXPECT_EQ(m.dacs[9], (DacEntry{1, 1234, {0, 0}}));
        EXPECT_EQ(m.dacs[8], DacEntry{});
        EXPECT_EQ(m.potis, (std::array<std::uint32_t, 4>{0, 37, 0, 7}));
        EXPECT_FALSE(m.transistorMode.has_value());
        EXPECT_EQ(m.commands, 1u);
    });
}

TEST_F(MainAmpModelsTest, MalformedCommandsAreRefusedWithNothingApplied)
{
    struct Case
    {
        const char* name;
        std::size_t at;
        std::vector<std::uint8_t> bytes;
    };
    // The first case marks output 0 with a value other than 0 or 1. The second puts an unknown
    // write code in DAC entry 4, at byte 85.
    const std::vector<Case> cases = {
        {"GPIO value 2", 37, {1, 2}},
        {"DAC write code 3", 45 + 10 * 4, {3, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = command(kCde, kMainAmpCdeType, 185);
        // Output 3 is valid in both cases, so it shows whether anything was applied before the bad
        // entry was found. The model is not reset between cases, and its command count has to stay
        // 0 through both.
        bytes[37 + 2 * 3] = 1;
        bytes[37 + 2 * 3 + 1] = 1;
        std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + static_cast<long>(c.at));
        EXPECT_EQ(send(bytes, kCde), 0u);
        m_engine->withModel<MainAmpCdeModel>(kCde, [](MainAmpCdeModel& m) {
            EXPECT_FALSE(m.gpioOutputs[3]);
            EXPECT_EQ(m.commands, 0u);
        });
    }
}

TEST_F(MainAmpModelsTest, StreamTheirAdcAndGpioRecords)
{
    struct Case
    {
        BoardSlot slot;
        unsigned hwType;
        unsigned adcChannels;
        unsigned gpioChannels;
    };
    // The expected channel counts belong to the board type: 48 ADC and 2 GPIO channels on the CDE,
    // 57 and 4 on the FG.
    for (const Case& c : {Case{kCde, kMainAmpCdeType, 48, 2}, Case{kFg, kMainAmpFgType, 57, 4}}) {
        SCOPED_TRACE(c.hwType);
        m_connection->clearCaptured();
        m_engine->emitProcessValues(c.slot);
        ASSERT_TRUE(m_engine->sync());
        const auto records = status();
        // The ADC record comes first and the GPIO record second. The test stops here if either is
        // missing, as both are indexed below.
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0].first, 1u);
        EXPECT_EQ(records[1].first, 2u);
        for (const auto& [type, data] : records) {
            EXPECT_EQ(data[0], 3u);
            EXPECT_EQ(data[1], c.hwType);
            EXPECT_EQ(data[2], c.slot.bus);
            EXPECT_EQ(data[3], c.slot.module);
        }
        // The count is in bytes 4 and 5, low byte first. The bytes promote to int, so the expected
        // count is cast to int to compare like with like.
        EXPECT_EQ(records[0].second[4] | (records[0].second[5] << 8), static_cast<int>(c.adcChannels));
        EXPECT_EQ(records[1].second[4] | (records[1].second[5] << 8), static_cast<int>(c.gpioChannels));
        // PRESENT is set.
        EXPECT_EQ(records[1].second[14], 1u);
        // Byte 14 is the valid byte of the first GPIO entry and byte 15 its level.
        EXPECT_EQ(records[1].second[15], 1u);
    }
}

} // namespace
} // namespace kxmbsim::models

// The preamplifier models behind the engine, for what the driver never
// sends: text commands with bad arguments, refused command bodies, and the
// digital attenuator taking its bits only with the latch.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kxmbsim/Engine.h"
#include "kxmbsim/FakeShmConnection.h"
#include "kxmbsim/models/PreAmpModels.h"
#include "kxsharedmemory/Payload.h"

namespace kxmbsim::models {
namespace {

using Direction = FakeShmConnection::Direction;

// The CDE is at 0.1 and the FG at 1.2. The text commands below repeat these numbers as their first
// two arguments, so they must change together.
const BoardSlot kCde = BoardSlot::amp(0, 1);
const BoardSlot kFg = BoardSlot::amp(1, 2);

/// A command of `size` bytes for the module at `slot` with nothing set.
std::vector<std::uint8_t> command(const BoardSlot& slot, unsigned hwType, std::size_t size)
{
    std::vector<std::uint8_t> bytes(size, 0);
    bytes[0] = 3;
    bytes[1] = static_cast<std::uint8_t>(hwType);
    bytes[2 + 4 * slot.bus + slot.module] = 1;
    bytes[34] = 1;
    // The length is the size without the 37 header bytes, low byte first over two bytes, so bodies
    // above 255 bytes are possible.
    bytes[35] = static_cast<std::uint8_t>((size - 37) & 0xff);
    bytes[36] = static_cast<std::uint8_t>((size - 37) >> 8);
    return bytes;
}

// Writes a marker and a level, so even a level of 0 is an instruction to the board. An output not
// passed here keeps its state.
void gpio(std::vector<std::uint8_t>& bytes, unsigned channel, std::uint8_t level)
{
    bytes.at(37 + 2 * channel) = 1;
    bytes.at(37 + 2 * channel + 1) = level;
}

// Writes the code at +0 and the value at +4, both 32 bits and low byte first, in one loop. The
// bytes after these eight are left alone.
void entry(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t code, std::uint32_t value)
{
    for (unsigned i = 0; i < 4; ++i) {
        bytes.at(at + i) = static_cast<std::uint8_t>((code >> (8 * i)) & 0xff);
        bytes.at(at + 4 + i) = static_cast<std::uint8_t>((value >> (8 * i)) & 0xff);
    }
}

class PreAmpModelsTest : public ::testing::Test
{
protected:
    // Both amplifiers share one engine. The manual clock is handed over without being kept, so no
    // test here can move time forward.
    void SetUp() override
    {
        auto registry = std::make_shared<BoardModelRegistry>();
        addPreAmpModels(*registry);
        EngineOptions options;
        options.scenario.boards.push_back({kCde, kPreAmpCdeType, std::nullopt});
        options.scenario.boards.push_back({kFg, kPreAmpFgType, std::nullopt});
        options.models = registry;
        options.clock = std::make_shared<ManualClock>();
        m_engine = std::make_shared<Engine>(std::move(options));
        m_connection = std::make_unique<FakeShmConnection>(m_engine);
        m_connection->initAck([](kxsharedmemory::ReceivedBuffer) {});
        m_connection->initPvAndStart([](kxsharedmemory::ReceivedBuffer) {});
    }

    /// "OK" or "ERR <number>": the answer's payload without its checksum.
    std::string answer(const std::string& text)
    {
        m_connection->clearCaptured();
        EXPECT_TRUE(m_connection->sendCmd(text, 4).has_value());
        EXPECT_TRUE(m_engine->sync());
        const auto acks = m_connection->captured(Direction::Ack);
        if (acks.size() != 1) {
            ADD_FAILURE() << acks.size() << " answers to " << text;
            return {};
        }
        const auto message = kxsharedmemory::toPayload(acks[0]);
        const std::string payload(message.data.begin(), message.data.begin() + message.dataSize);
        // Removes the checksum, which is the last word. The answer "OK 63" keeps its own space
        // because the search runs from the end.
        return payload.substr(0, payload.rfind(' '));
    }

    /// The result byte of `slot` in the answer to a hardware access.
    unsigned hwAccess(const std::vector<std::uint8_t>& bytes, const BoardSlot& slot)
    {
        m_connection->clearCaptured();
        EXPECT_TRUE(m_connection->sendCmdBinary(4, bytes.data(), static_cast<unsigned>(bytes.size()), 4));
        EXPECT_TRUE(m_engine->sync());
        const auto acks = m_connection->captured(Direction::Ack);
        EXPECT_EQ(acks.size(), 1u);
        // Gives byte 19 for 0.1 and byte 24 for 1.2. An empty capture returns 0 after the count
        // check has failed.
        return acks.empty() ? 0 : kxsharedmemory::toPayload(acks[0]).data[18 + 4 * slot.bus + slot.module];
    }

    std::shared_ptr<Engine> m_engine;
    std::unique_ptr<FakeShmConnection> m_connection;
};

TEST_F(PreAmpModelsTest, TextCommandsCheckTheirArguments)
{
    // The cases run in order on the same two models. The limits differ by board: 127 is accepted
    // and 128 refused on the CDE, while the FG takes 63 and refuses 64. "#52" reads back in hex
    // the 99 that "#53" stored, hence 63. The CDE command "#54" is refused for the FG.
    const std::pair<const char*, const char*> table[] = {
        {"#59 0 1 127 0 2", "OK"},  {"#59 0 1 128 0 2", "ERR 59"}, {"#59 0 1 5 6 0", "ERR 59"},
        {"#59 0 1 5 6", "ERR 59"},  {"#54 0 1 0 127", "OK"},       {"#54 0 1 1 5", "ERR 54"},
        {"#54 0 1 0 128", "ERR 54"}, {"#53 0 1 0 99", "OK"},       {"#52 0 1 0", "OK 63"},
        {"#53 0 1 1 99", "ERR 53"}, {"#59 1 2 63 0 1", "OK"},      {"#59 1 2 0 64 1", "ERR 59"},
        {"#54 1 2 0 5", "ERR 54"},
    };
    for (const auto& [text, expected] : table) {
        SCOPED_TRACE(text);
        EXPECT_EQ(answer(text), expected);
    }
    // The refused commands after the accepted ones must not show: the attenuator keeps 127 and not
    // 128, and the last ramp is still the first one sent.
    m_engine->withModel<PreAmpCdeModel>(kCde, [](PreAmpCdeModel& m) {
        EXPECT_EQ(m.rfAtt, 127u);
        EXPECT_EQ(m.potiEeprom, 99u);
        EXPECT_EQ(m.lastRamp, (GainRamp{127, 0, 2}));
    });
    // The accepted ramp from 63 to 0 leaves the attenuator at its end value. The refused one that
    // followed would have ended at 64.
    m_engine->withModel<PreAmpFgModel>(kFg, [](PreAmpFgModel& m) { EXPECT_EQ(m.digital, 0u); });
}

// Each body has a valid GPIO entry ahead of one bad entry. The output must stay off and the
// command uncounted, so the checks have to be complete before anything is applied.
TEST_F(PreAmpModelsTest, BadBodyIsRefusedWhole)
{
    auto cde = command(kCde, kPreAmpCdeType, PreAmpCdeModel::kCommandSize);
    gpio(cde, 0, 1);
    // The highest attenuator setting is 127, so 128 is the first value refused.
    entry(cde, 97, 1, 128); // attenuator beyond its end
    EXPECT_EQ(hwAccess(cde, kCde), 0u);
    auto fg = command(kFg, kPreAmpFgType, PreAmpFgModel::kCommandSize);
    gpio(fg, 9, 1);
    entry(fg, 59, 3, 100); // write code 3
    EXPECT_EQ(hwAccess(fg, kFg), 0u);
    m_engine->withModel<PreAmpCdeModel>(kCde, [](PreAmpCdeModel& m) {
        EXPECT_EQ(m.commands, 0u);
        EXPECT_FALSE(m.gpioOutputs[0]);
    });
    m_engine->withModel<PreAmpFgModel>(kFg, [](PreAmpFgModel& m) {
        EXPECT_EQ(m.commands, 0u);
        EXPECT_FALSE(m.gpioOutputs[9]);
    });
}

TEST_F(PreAmpModelsTest, DigitalAttenuatorTakesItsBitsWithTheLatch)
{
    auto bits = command(kFg, kPreAmpFgType, PreAmpFgModel::kCommandSize);
    // Channels 3 to 8 carry bits 0 to 5. Only channel 4 is high, which makes 2.
    gpio(bits, 3, 0); // attD0..attD5 = 0b000010
    gpio(bits, 4, 1);
    for (unsigned c = 5; c <= 8; ++c) {
        gpio(bits, c, 0);
    }
    EXPECT_EQ(hwAccess(bits, kFg), 1u);
    // The command is accepted, but the attenuator still has its starting value of 63 because the
    // latch output was not set.
    m_engine->withModel<PreAmpFgModel>(kFg, [](PreAmpFgModel& m) { EXPECT_EQ(m.digital, 63u); });
    // A fresh command marks only channel 2, the latch. The bits come from the outputs the model
    // kept from the command before, so it goes from 63 to 2.
    auto latch = command(kFg, kPreAmpFgType, PreAmpFgModel::kCommandSize);
    gpio(latch, 2, 1);
    EXPECT_EQ(hwAccess(latch, kFg), 1u);
    m_engine->withModel<PreAmpFgModel>(kFg, [](PreAmpFgModel& m) { EXPECT_EQ(m.digital, 2u); });
}

} // namespace
} // namespace kxmbsim::models

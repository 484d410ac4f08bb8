// The PAB and detector models behind the engine: their commands decoded
// into their state (a bad GPIO value refuses the whole command), the
// detectors' text commands, and their records on the wire, read back from
// the message bytes by offset.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kxmbsim/Engine.h"
#include "kxmbsim/FakeShmConnection.h"
#include "kxmbsim/models/PabModel.h"
#include "kxmbsim/models/PdModels.h"
#include "kxsharedmemory/Payload.h"

namespace kxmbsim::models {
namespace {

using Direction = FakeShmConnection::Direction;

// Copies the bytes as they lie, so it relies on a little-endian host, and it does not check the
// length: four bytes must exist from `at`. The memcpy is needed because offsets such as 17 are not
// aligned for a float.
float f32(const std::vector<std::uint8_t>& data, std::size_t at)
{
    float value = 0;
    std::memcpy(&value, data.data() + at, sizeof value);
    return value;
}

/// A command of `size` bytes for class `major`, type `type`, addressed to
/// `bus`.`module`, with nothing set.
std::vector<std::uint8_t> command(std::size_t size, unsigned major, unsigned type, unsigned bus, unsigned module)
{
    std::vector<std::uint8_t> bytes(size, 0);
    bytes[0] = static_cast<std::uint8_t>(major);
    bytes[1] = static_cast<std::uint8_t>(type);
    bytes[2 + 4 * bus + module] = 1;
    bytes[34] = 1;
    // Only the low byte of the length is written and byte 36 stays 0, so the body may be at most
    // 255 bytes, a command of 292.
    bytes[35] = static_cast<std::uint8_t>(size - 37);
    return bytes;
}

// There is no SetUp here: every test calls start() itself, because one of them needs other PAB
// options. Until then the engine and connection are null and the helpers cannot be used.
class PabPdModelsTest : public ::testing::Test
{
protected:
    void start(PabModelOptions pab = {})
    {
        auto registry = std::make_shared<BoardModelRegistry>();
        addPabModel(*registry, pab);
        addPdModels(*registry);
        EngineOptions options;
        // The boards sit at PAB 1, detector 0.1 and detector 1.0, so bus and module cannot be
        // swapped unnoticed.
        options.scenario.boards = {{BoardSlot::pab(1), 3, std::nullopt},
                                   {BoardSlot::pd(0, 1), kPdCdeInternalType, std::nullopt},
                                   {BoardSlot::pd(1, 0), kPdFgType, std::nullopt}};
        options.models = registry;
        options.clock = m_clock;
        m_engine = std::make_shared<Engine>(std::move(options));
        m_connection = std::make_unique<FakeShmConnection>(m_engine);
        m_connection->initAck([](kxsharedmemory::ReceivedBuffer) {});
        m_connection->initPvAndStart([](kxsharedmemory::ReceivedBuffer) {});
    }

    /// The answer's payload without its checksum ("OK 5a", "ERR 72").
    std::string answer(const std::string& text)
    {
        // Answers of earlier commands are dropped, since exactly one is expected for this text.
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
        // The checksum is the last word, so everything from the last space on is cut off.
        return payload.substr(0, payload.rfind(' '));
    }

    /// The result byte of `bus`.`module` in the answer to a hardware access.
    unsigned hwAccess(const std::vector<std::uint8_t>& bytes, unsigned bus, unsigned module)
    {
        m_connection->clearCaptured();
        EXPECT_TRUE(m_connection->sendCmdBinary(4, bytes.data(), static_cast<unsigned>(bytes.size()), 4));
        EXPECT_TRUE(m_engine->sync());
        const auto acks = m_connection->captured(Direction::Ack);
        EXPECT_EQ(acks.size(), 1u);
        // The result byte of 1.0 is at 22 and that of 0.1 at 19. A missing answer also gives 0,
        // after the check above has failed.
        return acks.empty() ? 0 : kxsharedmemory::toPayload(acks[0]).data[18 + 4 * bus + module];
    }

    /// The data bytes of the status messages of the board at `slot`.
    std::vector<std::vector<std::uint8_t>> records(const BoardSlot& slot)
    {
        // Only records caused by this emission are returned, each cut to its dataSize and without
        // its data type. Callers tell them apart by position: for the detectors, ADC first and
        // GPIO second.
        m_connection->clearCaptured();
        m_engine->emitProcessValues(slot);
        EXPECT_TRUE(m_engine->sync());
        std::vector<std::vector<std::uint8_t>> result;
        for (const auto& bytes : m_connection->captured(Direction::Status)) {
            const auto message = kxsharedmemory::toPayload(bytes);
            result.emplace_back(message.data.begin(), message.data.begin() + message.dataSize);
        }
        return result;
    }

    std::shared_ptr<ManualClock> m_clock = std::make_shared<ManualClock>();
    std::shared_ptr<Engine> m_engine;
    std::unique_ptr<FakeShmConnection> m_connection;
};

// A good command is sent first, then the same bytes with a bad value added for output 0. The state
// must be what the first command left, with one command counted.
TEST_F(PabPdModelsTest, APabTakesItsGpioEntriesAndRefusesABadValueWhole)
{
    start();
    auto bytes = command(PabModel::kCommandSize, kMajorPab, 3, 1, 0);
    bytes[37 + 2 * 2] = 1;
    bytes[37 + 2 * 2 + 1] = 1;
    EXPECT_EQ(hwAccess(bytes, 1, 0), 1u);
    // Output 0 is marked with the value 2. The entry for output 2 is still in the buffer and
    // valid, but the command is refused as a whole.
    bytes[37] = 1;
    bytes[38] = 2;
    EXPECT_EQ(hwAccess(bytes, 1, 0), 0u);
    m_engine->withModel<PabModel>(BoardSlot::pab(1), [](PabModel& model) {
        EXPECT_EQ(model.gpioOutputs, (std::array<bool, 3>{false, false, true}));
        EXPECT_EQ(model.commands, 1u);
    });
}

TEST_F(PabPdModelsTest, APabsStatusLinesMayFollowItsRelay)
{
    start({.statusFollowsRelay = true});
    // Picks class, bus and the two status entries, each a valid byte and a level. The at(0) throws
    // if the board sent no record.
    const auto lines = [this] {
        const auto data = records(BoardSlot::pab(1)).at(0);
        return std::vector<unsigned>{data[0], data[2], data[14], data[15], data[16], data[17]};
    };
    EXPECT_EQ(lines(), (std::vector<unsigned>{2, 1, 1, 0, 1, 0})) << "class, bus, both lines off";
    auto bytes = command(PabModel::kCommandSize, kMajorPab, 3, 1, 0);
    bytes[37 + 2 * 2] = 1;
    bytes[37 + 2 * 2 + 1] = 1;
    ASSERT_EQ(hwAccess(bytes, 1, 0), 1u);
    // Switching output 2 on turns both levels from 0 to 1, while the valid bytes were 1 from the
    // start.
    EXPECT_EQ(lines(), (std::vector<unsigned>{2, 1, 1, 1, 1, 1}));
}

TEST_F(PabPdModelsTest, ACdeDetectorServesItsPotentiometersAndTheirEepromCopies)
{
    start();
    auto bytes = command(PdCdeModel::kCommandSize, kMajorPd, 1, 0, 1);
    // Potentiometer entries are 10 bytes with the marker at +0 and the value from +4. Entry 1 gets
    // 00 02, which is 0x200 and is read back below as "OK 200".
    bytes[37 + 10] = 1;
    bytes[37 + 10 + 4] = 0x00;
    bytes[37 + 10 + 5] = 0x02;
    ASSERT_EQ(hwAccess(bytes, 0, 1), 1u);
    // The arguments are bus, module and potentiometer, then the value for a write. Order matters:
    // "#72 0 1 0 300" writes what "#71 0 1 0" reads back as hex 12c. The refusals cover an index
    // past the two potentiometers, a missing value and one that is not a number.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"#67 0 1 1", "OK 200"}, {"#67 0 1 0", "OK 0"},    {"#72 0 1 0 300", "OK"}, {"#71 0 1 0", "OK 12c"},
        {"#67 0 1 2", "ERR 67"}, {"#72 0 1 1", "ERR 72"}, {"#72 0 1 1 x", "ERR 72"},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(answer(text), expected);
    }
}

TEST_F(PabPdModelsTest, AnFgDetectorTakesGpiosAndPotentiometers)
{
    start();
    // The three 2-byte GPIO entries fill 37 to 42 and the potentiometers follow at 43. The bytes
    // set here are output 1 on and potentiometer 1 at 44.
    auto bytes = command(PdFgModel::kCommandSize, kMajorPd, 3, 1, 0);
    bytes[37 + 2] = 1;
    bytes[37 + 3] = 1;
    bytes[43 + 10] = 1;
    bytes[43 + 10 + 4] = 44;
    ASSERT_EQ(hwAccess(bytes, 1, 0), 1u);
    // Adds output 2 with the value 3 to the command just accepted. The refusal must leave output 1
    // and the 44 from the first command in place.
    bytes[37 + 4] = 1;
    bytes[37 + 5] = 3;
    EXPECT_EQ(hwAccess(bytes, 1, 0), 0u);
    m_engine->withModel<PdFgModel>(BoardSlot::pd(1, 0), [](PdFgModel& model) {
        EXPECT_EQ(model.gpioOutputs, (std::array<bool, 3>{false, true, false}));
        EXPECT_EQ(model.potis, (std::array<std::uint32_t, 2>{0, 44}));
    });
}

TEST_F(PabPdModelsTest, DetectorsStreamProbeVoltagesInVolts)
{
    start();
    const auto cde = records(BoardSlot::pd(0, 1));
    ASSERT_EQ(cde.size(), 2u);
    EXPECT_EQ(cde[0][4] | (cde[0][5] << 8), 11) << "channel count";
    // The float follows the valid byte and the 16-bit raw code, so entry 0 has it at 17. The
    // model's starting value is exactly 1, which allows an exact comparison.
    EXPECT_EQ(f32(cde[0], 14 + 3), 1.0f) << "PROB_VL";
    const auto fg = records(BoardSlot::pd(1, 0));
    ASSERT_EQ(fg.size(), 2u);
    EXPECT_EQ(fg[0][4] | (fg[0][5] << 8), 12);
    // ADC entries are 7 bytes, so entry 9 starts at 77 and its float at 80.
    EXPECT_EQ(f32(fg[0], 14 + 7 * 9 + 3), 1.0f) << "VL_PWR_AV_MON";
    EXPECT_EQ(fg[1][14], 1u) << "PRESENT valid";
    EXPECT_EQ(fg[1][15], 1u);
}

} // namespace
} // namespace kxmbsim::models

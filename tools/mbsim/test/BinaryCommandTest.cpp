/*
 * Sends binary commands to a running engine and checks three things: the acknowledge messages, the
 * board state behind them and the note in the command log. The fixture starts a scenario with a
 * demo board that has a model, plus boards without one. Answers repeat the command's 37-byte
 * header and report success as a 1 in the 4 x 4 result matrix from byte 18, at 4 * bus + module. A
 * refused command comes back with the matrix all zero, and the reason appears only in the log.
 */
#include <gtest/gtest.h>

#include "SimFixture.h"

using namespace kxmbsim;
using namespace kxmbsim::test;

namespace {

constexpr unsigned kTypeFgMain = 7;
constexpr unsigned kTypePdFg = 3;
constexpr std::size_t kResult = 18;

// i * 7 alone would repeat every 256 bytes. Adding i / 256 shifts each 256-byte block, so data
// read from a wrong block shows: byte 0 is 0, byte 256 is 1 and byte 4096 is 16.
std::vector<std::uint8_t> pattern(std::size_t size)
{
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>((i * 7 + i / 256) & 0xff);
    }
    return bytes;
}

/// A demo command setting output `output` to `value`.
std::vector<std::uint8_t> demoCommand(unsigned bus, unsigned module, unsigned output, unsigned value,
                                      unsigned minor = kDemoType)
{
    std::vector<std::uint8_t> command = commandHeader(kMajorAmp, minor, bus, module, kDemoCommandSize);
    command.resize(kDemoCommandSize, 0);
    // Each output has two bytes behind the 37-byte header, a 1 that marks it as set and then its
    // value. Output 2 uses bytes 41 and 42; the other outputs keep 0 in both.
    command[37 + 2 * output] = 1;
    command[37 + 2 * output + 1] = static_cast<std::uint8_t>(value);
    return command;
}

class BinaryCommands : public SimFixture
{
protected:
    void SetUp() override
    {
        Scenario scenario = demoScenario();
        // The first board is the ACB, whose image the 4096-byte read compares with this pattern.
        scenario.boards[0].eeprom = pattern(49152);
        // These two boards have no model, which the "board without model" case and the EEPROM test
        // on amp 0.1 rely on.
        scenario.boards.push_back({BoardSlot::amp(0, 1), kTypeFgMain, std::nullopt});
        scenario.boards.push_back({BoardSlot::pd(0, 1), kTypePdFg, std::nullopt});
        start(std::move(scenario));
    }
};

TEST_F(BinaryCommands, HardwareStateListsThePresentBoardsWithoutHeader)
{
    Scenario scenario;
    scenario.boards = {{BoardSlot::acb(), 1, std::nullopt},
                       {BoardSlot::amp(1, 2), kTypeFgMain, std::nullopt},
                       {BoardSlot::pd(0, 1), kTypePdFg, std::nullopt}};
    // Starts again with this scenario in place of the one from SetUp(), so that just these three
    // boards can appear in the answer.
    start(std::move(scenario));

    const unsigned number = sendBinary(3, {});
    const auto parts = acksOf(number);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].dataType, 3u);
    // Two bytes per board place, present and type. Amplifiers start at 6 with 8 bytes per bus, so
    // 1.2 lies at 6 + 8 + 4 = 18; detectors start at 38, so 0.1 lies at 40. Places without a board
    // stay zero.
    std::vector<std::uint8_t> expected(46, 0);
    expected[0] = 1; // the ACB
    expected[1] = 1;
    expected[6 + 8 * 1 + 2 * 2] = 1; // FG main amplifier at 1.2
    expected[6 + 8 * 1 + 2 * 2 + 1] = kTypeFgMain;
    expected[38 + 2] = 1; // FG detector at 0.1
    expected[38 + 2 + 1] = kTypePdFg;
    EXPECT_EQ(parts[0].data, expected);
}

TEST_F(BinaryCommands, EepromReadOf4096BytesComesInFiveParts)
{
    // The answer is 45 bytes of header, address and length plus 4096 of data. These 4141 bytes
    // make four full parts of 1015 and a last one of 81.
    const unsigned number = sendBinary(1, eepromCommand(kMajorAcb, 1, 0, 0, 4096, 4096));
    const auto parts = acksOf(number);
    ASSERT_EQ(parts.size(), 5u);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(parts[i].part, i + 1);
        EXPECT_EQ(parts[i].partSum, 5u);
        EXPECT_EQ(parts[i].dataType, 1u);
        EXPECT_EQ(parts[i].dataSize, i < 4 ? 1015u : 81u);
    }
    const auto answer = joinedData(parts);
    ASSERT_EQ(answer.size(), 4141u);
    EXPECT_EQ(answer[0], kMajorAcb);
    EXPECT_EQ(answer[2], 1u) << "destination echoed";
    EXPECT_EQ(answer[kResult], 1u) << "result of module 0.0";
    // Fifteen zeros among the 16 result bytes mean that no module but 0.0 reports a result.
    EXPECT_EQ(std::count(answer.begin() + 18, answer.begin() + 34, 0), 15);
    EXPECT_EQ(le32(&answer[37]), 4096u) << "address echoed";
    EXPECT_EQ(le32(&answer[41]), 4096u) << "length = data bytes that follow";
    const auto image = pattern(49152);
    EXPECT_TRUE(std::equal(answer.begin() + 45, answer.end(), image.begin() + 4096));
}

TEST_F(BinaryCommands, EepromWriteChangesTheImageAndIsEchoed)
{
    const std::vector<std::uint8_t> data = {1, 2, 3, 4, 5, 6, 7, 8};
    auto command = eepromCommand(kMajorAmp, kDemoType, 1, 2, 100, 8);
    command.insert(command.end(), data.begin(), data.end());
    const auto answer = joinedData(acksOf(sendBinary(2, command)));
    // The echo ends after address and length; the written data are not sent back.
    ASSERT_EQ(answer.size(), 45u);
    EXPECT_EQ(answer[kResult + 4 * 1 + 2], 1u);
    EXPECT_EQ(le32(&answer[41]), 8u);

    const auto image = m_engine->eeprom(BoardSlot::amp(1, 2));
    EXPECT_TRUE(std::equal(data.begin(), data.end(), image.begin() + 100));
    EXPECT_EQ(std::string(image.begin(), image.begin() + 4), "DEMO") << "the model's default image";

    const auto readBack = joinedData(acksOf(sendBinary(1, eepromCommand(kMajorAmp, kDemoType, 1, 2, 100, 8))));
    // 45 bytes of echoed command and the 8 bytes just written.
    ASSERT_EQ(readBack.size(), 53u);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), readBack.begin() + 45));

    const auto log = m_engine->commandLog();
    EXPECT_EQ(log[0].eepromAddress, 100u);
    EXPECT_EQ(log[0].eepromLength, 8u);
    ASSERT_TRUE(log[0].header.has_value());
    EXPECT_EQ(log[0].header->destinations(), (std::vector<ModuleAddress>{{1, 2}}));
    // The body is what follows the 37-byte header: 4 bytes of address, 4 of length and the 8 data
    // bytes. The read sent later would have only 8, so entry 0 is the write.
    EXPECT_EQ(log[0].body.size(), 16u);
}

TEST_F(BinaryCommands, ControlApiReadsAndWritesImages)
{
    // Fills the last two bytes of the 512-byte image. The read from 508 spans two untouched bytes,
    // which are 0xff, and these two.
    m_engine->writeEeprom(BoardSlot::amp(0, 1), 510, {0xab, 0xcd});
    const auto answer = joinedData(acksOf(sendBinary(1, eepromCommand(kMajorAmp, kTypeFgMain, 0, 1, 508, 4))));
    ASSERT_EQ(answer.size(), 49u);
    EXPECT_EQ(std::vector<std::uint8_t>(answer.begin() + 45, answer.end()),
              (std::vector<std::uint8_t>{0xff, 0xff, 0xab, 0xcd}));
    try {
        // 511 + 2 = 513, one byte past the end.
        m_engine->writeEeprom(BoardSlot::amp(0, 1), 511, {1, 2});
        FAIL() << "no exception";
    } catch (const tarvel::system::LogicError& e) {
        EXPECT_EQ(tarvel::system::extractErrorMessage(e),
                  "2 bytes at 511 do not fit into the 512-byte EEPROM of amp 0.1");
    }
}

TEST_F(BinaryCommands, HardwareAccessIsDecodedByTheBoardModel)
{
    const auto answer = joinedData(acksOf(sendBinary(4, demoCommand(1, 2, 2, 1))));
    ASSERT_EQ(answer.size(), 37u);
    EXPECT_EQ(answer[kResult + 4 * 1 + 2], 1u);
    EXPECT_EQ(std::count(answer.begin() + 18, answer.begin() + 34, 0), 15);
    EXPECT_EQ(le16(&answer[35]), kDemoCommandSize - 37);
    m_engine->withModel<DemoBoardModel>(BoardSlot::amp(1, 2), [](DemoBoardModel& model) {
        EXPECT_EQ(model.outputs, (std::array<unsigned, 4>{0, 0, 1, 0}));
        EXPECT_EQ(model.commands, 1u);
    });
    // The checksum covers "OK 1 " with its trailing blank, up to where the checksum itself begins.
    EXPECT_EQ(joinedText(acksOf(send("#44 1 2 2"))), "OK 1 " + crcHex("OK 1 ") + "\r\n");
}

TEST_F(BinaryCommands, RefusedHardwareAccessShowsInTheResultMatrix)
{
    // Only the length field is wrong here; the body still has its 20 bytes.
    auto badLength = demoCommand(1, 2, 0, 1);
    badLength[35] = 0;
    auto tooLong = demoCommand(1, 2, 0, 1);
    tooLong.push_back(0);
    // The length field is set to 21 to match the longer body. Otherwise the command would be
    // refused for its length field and the size check would not be reached.
    tooLong[35] = static_cast<std::uint8_t>(tooLong.size() - 37);
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> command;
        ModuleAddress module;
        std::string note;
    };
    const std::vector<Case> cases = {
        {"absent board", demoCommand(0, 0, 0, 1), {0, 0}, "no board at amp 0.0"},
        {"other type", demoCommand(1, 2, 0, 1, 5), {1, 2}, "amp 1.2 is of type 66, not 5"},
        {"board without model", demoCommand(0, 1, 0, 1, kTypeFgMain), {0, 1}, "amp 0.1 has no model"},
        {"length field", badLength, {1, 2}, "length field 0 but a body of 20 bytes"},
        {"command size", tooLong, {1, 2}, "amp 1.2 takes 57-byte commands, not 58"},
        {"refused value", demoCommand(1, 2, 0, 2), {1, 2}, "amp 1.2 did not carry it out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto answer = joinedData(acksOf(sendBinary(4, c.command)));
        ASSERT_EQ(answer.size(), 37u);
        EXPECT_EQ(answer[2 + 4 * c.module.bus + c.module.module], 1u) << "destination echoed";
        EXPECT_EQ(std::count(answer.begin() + 18, answer.begin() + 34, 0), 16) << "no result bit";
        EXPECT_EQ(m_engine->commandLog().back().note, c.note);
    }
    // Even the command with the refused value left the model's count at 0.
    m_engine->withModel<DemoBoardModel>(BoardSlot::amp(1, 2),
                                        [](DemoBoardModel& model) { EXPECT_EQ(model.commands, 0u); });
}

TEST_F(BinaryCommands, MalformedBinaryCommandsAreAnsweredWithoutResult)
{
    struct Case
    {
        const char* name;
        unsigned dataType;
        std::vector<std::uint8_t> command;
        std::size_t answerSize;
        std::string note;
    };
    // 500 + 13 = 513, one byte more than the image has.
    auto beyondEnd = eepromCommand(kMajorAmp, kDemoType, 1, 2, 500, 13);
    auto shortWrite = eepromCommand(kMajorAmp, kDemoType, 1, 2, 0, 4);
    // Announces 4 data bytes but carries one.
    shortWrite.push_back(1);
    const std::vector<Case> cases = {
        {"short hardware access",
         4,
         {3, 0x42, 0, 0},
         37,
         "a command of data type 4 has a 37-byte header, this one 4 bytes"},
        {"short EEPROM read", 1, commandHeader(kMajorAmp, kDemoType, 1, 2, 37), 45,
         "an EEPROM command has 45 bytes, this one 37"},
        {"read beyond the image", 1, beyondEnd, 45, "a read of 13 bytes at 500 leaves the 512-byte EEPROM of amp 1.2"},
        {"write without its data", 2, shortWrite, 45, "a write of 4 bytes carries 1"},
        {"unknown data type", 9, demoCommand(1, 2, 0, 1), 37, "data type 9 is not served"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parts = acksOf(sendBinary(c.dataType, c.command));
        ASSERT_EQ(parts.size(), 1u);
        EXPECT_EQ(parts[0].dataType, c.dataType);
        // Has to be fatal, because the lines below index up to byte 44 of the answer. EEPROM
        // commands are answered with 45 bytes and other types with 37, even if the command itself
        // was only 4 bytes long.
        ASSERT_EQ(parts[0].data.size(), c.answerSize);
        EXPECT_EQ(std::count(parts[0].data.begin() + 18, parts[0].data.begin() + 34, 0), 16);
        if (c.dataType == 1) {
            EXPECT_EQ(le32(&parts[0].data[41]), 0u) << "no data follow";
        }
        // The answers to these faults look alike, so the note is what tells which check refused
        // the command.
        EXPECT_EQ(m_engine->commandLog().back().note, c.note);
    }
}

} // namespace

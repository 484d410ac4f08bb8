// Checksum, header rule and block walk over images from the independent
// image tool.

#include "EepromImageTool.h"

#include <kxeepromdata2/BlockCreator.h>
#include <kxeepromdata2/BlockKind.h>
#include <kxeepromdata2/EepromException.h>
#include <kxeepromdata2/EepromParser.h>

#include <gtest/gtest.h>

using namespace kxeepromdata2;
using kxeepromdata2::test::buildImage;
using kxeepromdata2::test::hexBytes;
using kxeepromdata2::test::parseImage;

// Pins the checksum arithmetic on hand-made bytes, independent of the code that creates blocks.
TEST(Checksum, CoversWholeWordsWithoutTheChecksumWord)
{
    // Words 0x012C + 0x000C + (checksum skipped) + 0x0000 + 0x04D2 + 0x00E0
    // = 1770; an odd last byte is not covered.
    const auto block = hexBytes("2c 01 0c 00 aa bb 00 00 d2 04 e0 00");
    // 65536 - 1770 = 63766, which is 0xF916. The stored bytes aa bb are deliberately not the right
    // checksum, which shows that they do not influence the result.
    EXPECT_EQ(eepromparser::calculateChecksum(block), 0xF916);
    auto odd = block;
    odd.push_back(0x77);
    EXPECT_EQ(eepromparser::calculateChecksum(odd), 0xF916);
    // Returns the stored word as it is, low byte first, without comparing it with the calculated
    // one.
    EXPECT_EQ(eepromparser::getChecksumValue(block), 0xBBAA);
    // A sum of 0 is stored as 0, not 65536.
    EXPECT_EQ(eepromparser::calculateChecksum(hexBytes("00 00 00 00 12 34")), 0);
}

// The ids sit on both sides of each range limit (99 and 100, 399 and 400, 9999 and 10000, 32767
// and 32768), so a limit moved by one fails here. A wrong header length would shift the data of
// blocks already written to devices.
TEST(HeaderRule, NewBlocksGetAHeaderAsLongAsTheirDataOffset)
{
    struct Case
    {
        unsigned int id;
        Alignment alignment;
        std::size_t headerLength;
    };
    // Pinned: ident and "other" ids 6 in both alignments; 100-399 8 in
    // both; user blocks 6 in 16-bit images, 8 in 32-bit ones.
    const Case cases[] = {
        {2, Alignment::Bit16, 6},      {2, Alignment::Bit32, 6},      {99, Alignment::Bit32, 6},
        {100, Alignment::Bit16, 8},    {110, Alignment::Bit16, 8},    {110, Alignment::Bit32, 8},
        {250, Alignment::Bit16, 8},    {250, Alignment::Bit32, 8},    {300, Alignment::Bit16, 8},
        {399, Alignment::Bit32, 8},    {10000, Alignment::Bit16, 6},  {12001, Alignment::Bit16, 6},
        {12001, Alignment::Bit32, 8},  {32767, Alignment::Bit32, 8},  {0, Alignment::Bit16, 6},
        {1, Alignment::Bit32, 6},      {400, Alignment::Bit32, 6},    {9999, Alignment::Bit32, 6},
        {32768, Alignment::Bit32, 6},  {65534, Alignment::Bit32, 6},
    };
    // Four nonzero bytes, so data can't be mistaken for the zero bytes that lengthen a header.
    const std::vector<std::uint8_t> data{0xA1, 0xA2, 0xA3, 0xA4};
    for (const auto& c : cases) {
        SCOPED_TRACE("id " + std::to_string(c.id) + ", alignment " + std::to_string(static_cast<int>(c.alignment)));
        const auto block = blockcreator::create(static_cast<std::uint16_t>(c.id), data, c.alignment);
        // Fatal on a mismatch, because the iterator ranges below rely on this length.
        ASSERT_EQ(block.size(), c.headerLength + data.size());
        // The reading side must find the data exactly where the creating side put it.
        EXPECT_EQ(getOffsetToData(c.id, c.alignment), c.headerLength);
        // The size field counts header and data: 10 for a 6-byte header and 12 for an 8-byte one.
        EXPECT_EQ(block[2] | (block[3] << 8), static_cast<int>(block.size()));
        // An 8-byte header has two zero bytes between checksum and data. For a 6-byte header both
        // vectors are empty and the comparison holds trivially.
        EXPECT_EQ(std::vector<std::uint8_t>(block.begin() + 6, block.begin() + static_cast<long>(c.headerLength)),
                  std::vector<std::uint8_t>(c.headerLength - 6, 0x00));
        EXPECT_EQ(std::vector<std::uint8_t>(block.end() - 4, block.end()), data);
        // The checksum has to be calculated after id and size are in place, as it covers both.
        EXPECT_EQ(eepromparser::getChecksumValue(block), eepromparser::calculateChecksum(block));
    }
}

// With the 6-byte header of a user block in a 16-bit image the total is 65530 + 6 = 65536, one
// more than the size field can hold.
TEST(HeaderRule, BlocksTooLongForTheSizeFieldAreRefused)
{
    try {
        blockcreator::create(12001, std::vector<std::uint8_t>(65530), Alignment::Bit16);
        FAIL() << "no exception";
    } catch (const OutOfRangeException& e) {
        EXPECT_STREQ(e.what(), "block 12001 with 65530 data bytes is too long for its 16-bit size field!");
    }
}

TEST(HeaderRule, MatchesTheImageTool)
{
    // The tool applies the same rule from its own description of the format.
    const auto image = buildImage(R"({"windowSize": 96, "alignment": 16, "blocks": [
        {"id": 2, "alignment": 16},
        {"id": 110, "serviceCodes": ["1/0"]},
        {"id": 12001, "data": "aa bb"}]})");
    // Service code 1/0 is expected as a first byte of 1 followed by nineteen zero bytes.
    auto data = std::vector<std::uint8_t>(20, 0);
    data[0] = 1;
    const auto block110 = blockcreator::create(110, data, Alignment::Bit16);
    const auto block12001 = blockcreator::create(12001, hexBytes("aa bb"), Alignment::Bit16);
    // Guards the iterator arithmetic below against a shorter image.
    ASSERT_EQ(image.size(), 96u);
    // The ident block fills bytes 0 to 43. Block 110 follows with 8 header and 20 data bytes, so
    // block 12001 starts at 44 + 28 = 72 and takes 6 + 2 bytes.
    EXPECT_EQ(std::vector<std::uint8_t>(image.begin() + 44, image.begin() + 44 + 28), block110);
    EXPECT_EQ(std::vector<std::uint8_t>(image.begin() + 72, image.begin() + 72 + 8), block12001);
}

// A damaged block is skipped and not reported as long as its size still leads to the next one.
TEST(BlockWalk, FindsTheFirstBlockWithAValidChecksum)
{
    const auto image = buildImage(R"({"windowSize": 96, "blocks": [
        {"id": 2},
        {"id": 300, "hours": 1, "checksum": "bad"},
        {"id": 300, "hours": 2},
        {"id": 5000, "data": "01 02"}]})");
    EXPECT_EQ(eepromparser::findOffset(2, image), 0u);
    // The first block 300 lies at 44 with a bad checksum. It is 12 bytes long, so the intact one
    // is found at 56.
    EXPECT_EQ(eepromparser::findOffset(300, image), 56u);
    EXPECT_EQ(eepromparser::findOffset(5000, image), 68u);
    // The end marker can be searched for like a block, which gives the offset behind the last one:
    // 68 + 8 = 76.
    EXPECT_EQ(eepromparser::findOffset(0xFFFF, image), 76u);
}

// Callers can tell the kinds of damage apart by exception type and text, so both are compared.
TEST(BlockWalk, ReportsEveryBrokenChainWithItsException)
{
    struct Case
    {
        const char* name;
        std::string description;
        std::uint16_t wanted;
        std::string type;
        std::string message;
    };
    // Cases that want 0xFFFF walk the whole chain, the others stop at the damaged block itself.
    // Block 9 has a checksum that matches zero bytes of content, so only the size check can reject
    // it. A header cut to 2 bytes still shows its id, while one cut to 4 also shows its size, and
    // both must be refused. In the case without an end marker the ident block fills the 44-byte
    // window exactly.
    const std::vector<Case> cases = {
        {"end marker first", R"({"windowSize": 8, "blocks": []})", 2, "BlockNotFound",
         "Found end block while searching block id: 2"},
        {"zero size", R"({"windowSize": 16, "fill": 0, "endMarker": false, "blocks": []})", 0xFFFF, "EmptyBlock",
         "Found empty block for id: 0"},
        {"zero size behind a block", R"({"windowSize": 64, "blocks": [{"id": 2}, {"id": 7, "data": "01", "size": 0}]})",
         0xFFFF, "EmptyBlock", "Found empty block for id: 7"},
        {"wanted block with zero size and zero checksum",
         R"({"windowSize": 16, "blocks": [{"id": 9, "data": "", "size": 0, "checksum": 0}]})", 9, "EmptyBlock",
         "Found empty block for id: 9"},
        {"size below a header", R"({"windowSize": 64, "blocks": [{"id": 7, "data": "", "size": 4}]})", 7, "Invalid",
         "Block 7 has an invalid size of 4 bytes!"},
        {"size below a header while stepping", R"({"windowSize": 64, "blocks": [{"id": 7, "data": "", "size": 2}]})",
         0xFFFF, "Invalid", "Block 7 has an invalid size of 2 bytes!"},
        {"header cut off", R"({"windowSize": 64, "blocks": [{"id": 2}, {"id": 300, "cutHeader": 4}]})", 0xFFFF,
         "Invalid", "Header of block 300 at offset 44 is cut off by the end of the buffer!"},
        {"header cut to its id", R"({"windowSize": 64, "blocks": [{"id": 2}, {"id": 300, "cutHeader": 2}]})", 300,
         "Invalid", "Header of block 300 at offset 44 is cut off by the end of the buffer!"},
        {"no end marker", R"({"windowSize": 44, "endMarker": false, "blocks": [{"id": 2}]})", 0xFFFF, "Invalid",
         "Block 65535 and no end block found!"},
        {"block longer than the image", R"({"windowSize": 50, "blocks": [{"id": 2, "size": 60}]})", 2, "Invalid",
         "Blocksize of block 2 exceeds buffer length!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto image = buildImage(c.description);
        try {
            eepromparser::findOffset(c.wanted, image);
            // Non-fatal, so the remaining cases still run.
            ADD_FAILURE() << "no exception";
        } catch (const BlockNotFoundException& e) {
            // Compares the caught class with the expected one, so the right message from a wrong
            // class fails as well.
            EXPECT_EQ(c.type, "BlockNotFound");
            EXPECT_EQ(e.what(), c.message);
        } catch (const EmptyBlockException& e) {
            EXPECT_EQ(c.type, "EmptyBlock");
            EXPECT_EQ(e.what(), c.message);
        } catch (const InvalidEepromException& e) {
            EXPECT_EQ(c.type, "Invalid");
            EXPECT_EQ(e.what(), c.message);
        }
    }
    try {
        eepromparser::findOffset(2, std::vector<std::uint8_t>{});
        ADD_FAILURE() << "no exception";
    } catch (const EmptyBufferException& e) {
        EXPECT_STREQ(e.what(), "Buffer is empty!");
    }
    // One byte can't hold an id, so the walk ends before reading a header. The 2 in the message is
    // the wanted id, not the byte in the buffer.
    try {
        eepromparser::findOffset(2, std::vector<std::uint8_t>{0x02});
        ADD_FAILURE() << "no exception";
    } catch (const InvalidEepromException& e) {
        EXPECT_STREQ(e.what(), "Block 2 and no end block found!");
    }
}

// Checks the test tool itself: its parser has to list all damage in one pass, where findOffset
// throws at the first break in the chain.
TEST(ImageTool, ParsesTheDamageItBuilds)
{
    const auto parsed = parseImage(buildImage(R"({"windowSize": 64, "blocks": [
        {"id": 2}, {"id": 300, "checksum": "bad"}, {"id": 12001, "cutHeader": 3}]})"));
    EXPECT_FALSE(parsed["blocks"][1]["checksumValid"].asBool());
    // Fatal, since the entries are read by index below; the parsed image is printed to show what
    // was found instead.
    ASSERT_EQ(parsed["problems"].size(), 2u) << parsed.toStyledString();
    EXPECT_EQ(parsed["problems"][0].asString(), "block 300 at offset 44 has a bad checksum");
    // Block 12001 starts at 44 + 12 = 56. Its three bytes hold the id and half of the size.
    EXPECT_EQ(parsed["problems"][1].asString(),
              "header of block 12001 at offset 56 is cut off by the end of the image");
}

// The interpreter over images built by the independent image tool, written
// through a real file access; every image it writes is parsed back by the tool.

#include "EepromImageTool.h"

#include <kxeepromdata2/EepromException.h>
#include <kxeepromdata2/EepromInterpreter.h>
#include <kxeepromdata2/EepromInterpreterFactory.h>
#include <kxeepromdata2/converter/TypeConverters.h>


#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

using namespace kxeepromdata2;
using namespace kxeepromdata2::test;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds the data part of an ident block, without a block header, in the packed form that goes
// into the image. It is 38 bytes long: the finished block takes 44 bytes, 6 of them header.
Bytes identData(Alignment alignment, std::uint32_t eepromSize, const std::string& name = "VTX930")
{
    external::IdentType ident;
    ident.alignment = alignment;
    ident.eepromsize = eepromSize;
    ident.name = name;
    ident.serialNumber = types::Serialnumber(123456);
    const PackedIdent packed = converter::IdentConverter::convert(ident);
    Bytes data(sizeof(packed));
    std::memcpy(data.data(), &packed, sizeof(packed));
    return data;
}

class EepromInterpreterTest : public ::testing::Test
{
protected:
    // Constructed before the test body runs, so it also catches what an interpreter logs in its
    // constructor; many of the expected warnings come from there.
    CapturedLog m_log;
};

} // namespace

// A blank image holds nothing but the end marker, so the buffer stops after ff ff instead of
// covering the 64-byte window. Until an ident block exists, setting another id throws before the
// device is touched; only block 2 gets through.
TEST_F(EepromInterpreterTest, BlankImageAcceptsOnlyTheIdentBlock)
{
    ImageFile image(R"({"windowSize": 64, "blocks": []})");
    EepromInterpreter interpreter(image.access());

    EXPECT_EQ(interpreter.buffer(), hexBytes("ff ff"));
    EXPECT_FALSE(interpreter.isValid());
    EXPECT_THAT(m_log.output(), HasSubstr("eeprom content is not valid or has no ident2 block! "
                                          "Found end block while searching block id: 2"));
    expectThrow<BlockNotFoundException>([&] { interpreter.getData(300); },
                                        "Found end block while searching block id: 300");
    expectThrow<MissingIdentException>([&] { interpreter.setData(300, Bytes(4, 0x11)); },
                                       "can not add block without ident2 block!");
    EXPECT_TRUE(image.access().writes.empty());

    EXPECT_TRUE(interpreter.setData(2, identData(Alignment::Bit32, 64)));
    EXPECT_THAT(m_log.output(), HasSubstr("internal eeprom size is temporary set to 46"));
    // The 44-byte block and the 2-byte end marker go out in one write. The EEPROM size is unknown
    // until an ident is stored, so a temporary size of 46 admits just this write; afterwards the
    // 64 from the ident counts.
    EXPECT_EQ(image.access().writes, (std::vector<std::pair<unsigned int, std::size_t>>{{0, 46}}));
    EXPECT_TRUE(interpreter.isValid());
    EXPECT_EQ(interpreter.alignment(), Alignment::Bit32);
    EXPECT_EQ(interpreter.eepromSize(), 64u);
    // A block starts with its id and its total size, both little endian: 02 00 is 2, and 2c 00 is
    // 44 with the header included. The size therefore leads straight to the next block, here the
    // end marker at 44.
    EXPECT_EQ(slice(image.bytes(), 0, 4), hexBytes("02 00 2c 00"));
    EXPECT_EQ(slice(image.bytes(), 44, 2), hexBytes("ff ff"));
    expectValidChain(image.parse(), {{0, 2}}, 44);
}

// Zeros are neither a block nor an end marker, so the scan gives up the whole content and the
// buffer becomes empty. A lookup then reports the empty buffer, not a missing block. The repair
// starts from nothing at offset 0, and the tool stops at the new end marker without looking at the
// zeros behind it.
TEST_F(EepromInterpreterTest, AllZeroImageIsClearedAndRepairedAtOffsetZero)
{
    ImageFile image(R"({"windowSize": 64, "fill": 0, "endMarker": false, "blocks": []})");
    EepromInterpreter interpreter(image.access());

    EXPECT_TRUE(interpreter.buffer().empty());
    EXPECT_THAT(m_log.output(),
                HasSubstr("clear complete buffer with invalid eeprom content! Found empty block for id: 0"));
    EXPECT_THAT(m_log.output(), HasSubstr("eeprom content is not valid or has no ident2 block! Buffer is empty!"));
    expectThrow<EmptyBufferException>([&] { interpreter.getData(2); }, "Buffer is empty!");

    EXPECT_TRUE(interpreter.setData(2, identData(Alignment::Bit16, 64)));
    EXPECT_EQ(image.access().writes, (std::vector<std::pair<unsigned int, std::size_t>>{{0, 46}}));
    EXPECT_EQ(interpreter.eepromSize(), 64u);
    EXPECT_EQ(interpreter.buffer().size(), 46u);
    expectValidChain(image.parse(), {{0, 2}}, 44);
}

// The ident fills bytes 0 to 43, the bad copy of block 300 bytes 44 to 55 and the good one 56 to
// 67. A block whose checksum fails is skipped and the search goes on to the next one with the same
// id, for reads and updates alike.
TEST_F(EepromInterpreterTest, DuplicateIdIsServedAndUpdatedFromTheFirstValidBlock)
{
    ImageFile image(R"({"windowSize": 96, "blocks": [
        {"id": 2},
        {"id": 300, "hours": 1, "checksum": "bad"},
        {"id": 300, "hours": 2}]})");
    EepromInterpreter interpreter(image.access());
    const auto before = image.bytes();

    // Only 4 bytes are compared because getData returns more than the data of block 300: the
    // length is the block size less 6, so 12 - 6 = 6 bytes, but they start at offset 8. The last
    // two come from behind the block.
    EXPECT_EQ(slice(interpreter.getData(300), 0, 4), hexBytes("02 00 00 00"));
    EXPECT_THAT(m_log.output(), HasSubstr("checksum for block 300 is invalid! expected: "));

    EXPECT_TRUE(interpreter.setData(300, hexBytes("07 00 00 00")));
    // An update in place writes the block alone, 12 bytes without an end marker. Its data start 8
    // bytes in, at 56 + 8 = 64.
    EXPECT_EQ(image.access().writes, (std::vector<std::pair<unsigned int, std::size_t>>{{56, 12}}));
    const auto after = image.bytes();
    EXPECT_EQ(slice(after, 44, 12), slice(before, 44, 12)); // the bad block stays as it was
    EXPECT_EQ(slice(after, 64, 4), hexBytes("07 00 00 00"));
    const auto parsed = image.parse();
    EXPECT_FALSE(parsed["blocks"][1]["checksumValid"].asBool());
    EXPECT_TRUE(parsed["blocks"][2]["checksumValid"].asBool());
    EXPECT_EQ(parsed["blocks"][2]["decoded"]["hours"].asUInt(), 7u);
}

// Without a valid copy the id counts as absent, so getData throws and setData appends. The bad
// block keeps its place in the chain, since its size is still used to step over it.
TEST_F(EepromInterpreterTest, SingleBadBlockIsNotFoundAndAppendedAnew)
{
    ImageFile image(R"({"windowSize": 96, "blocks": [{"id": 2}, {"id": 300, "hours": 1, "checksum": "bad"}]})");
    EepromInterpreter interpreter(image.access());

    expectThrow<BlockNotFoundException>([&] { interpreter.getData(300); },
                                        "Found end block while searching block id: 300");
    EXPECT_TRUE(interpreter.setData(300, hexBytes("05 00 00 00")));
    EXPECT_THAT(m_log.output(), HasSubstr("add block '300' to the end"));
    // The new block replaces the end marker at 56 and brings its own: 12 + 2 = 14 bytes, which
    // moves the end to 68.
    EXPECT_EQ(image.access().writes, (std::vector<std::pair<unsigned int, std::size_t>>{{56, 14}}));
    EXPECT_EQ(slice(interpreter.getData(300), 0, 4), hexBytes("05 00 00 00"));

    const auto parsed = image.parse();
    ASSERT_EQ(parsed["blocks"].size(), 3u);
    EXPECT_FALSE(parsed["blocks"][1]["checksumValid"].asBool());
    EXPECT_EQ(parsed["blocks"][2]["offset"].asUInt(), 56u);
    EXPECT_TRUE(parsed["blocks"][2]["checksumValid"].asBool());
    EXPECT_EQ(parsed["end"].asUInt(), 68u);
}

// An update does not shrink a block. The size stays 6 + 8 = 14, the three new bytes cover the
// first three and the other five remain, so a caller who stores a shorter record reads back more
// than it wrote. The checksum has to be taken over the merged data, or the parsed chain would not
// be valid.
TEST_F(EepromInterpreterTest, ShorterUpdateKeepsTheOldTailAndWritesTheOldLength)
{
    ImageFile image(R"({"windowSize": 96, "blocks": [{"id": 2}, {"id": 12001, "data": "11 22 33 44 55 66 77 88"}]})");
    EepromInterpreter interpreter(image.access());

    EXPECT_TRUE(interpreter.setData(12001, hexBytes("a1 a2 a3")));
    EXPECT_THAT(m_log.output(), HasSubstr("update block 12001"));
    EXPECT_EQ(image.access().writes, (std::vector<std::pair<unsigned int, std::size_t>>{{44, 14}}));
    EXPECT_EQ(interpreter.getData(12001), hexBytes("a1 a2 a3 44 55 66 77 88"));
    EXPECT_EQ(slice(image.bytes(), 50, 8), hexBytes("a1 a2 a3 44 55 66 77 88"));
    expectValidChain(image.parse(), {{0, 2}, {44, 12001}}, 58);
}

TEST_F(EepromInterpreterTest, AppendNeedsRoomForTheBlockAndTheEndMarker)
{
    // 32-bit image, end marker at 44: block 300 with 4 data bytes needs
    // 44 + 12 + 2 = 58 bytes.
    for (const std::uint32_t eepromSize : {58u, 57u}) {
        SCOPED_TRACE("eeprom size " + std::to_string(eepromSize));
        ImageFile image(R"({"windowSize": 64, "alignment": 32, "blocks": [{"id": 2, "eepromSize": )" +
                        std::to_string(eepromSize) + "}]}");
        EepromInterpreter interpreter(image.access());
        // 58 is the exact limit, so the size check must admit equality. With 57 the end marker
        // would lose its last byte.
        if (eepromSize == 58) {
            EXPECT_TRUE(interpreter.setData(300, hexBytes("01 02 03 04")));
            expectValidChain(image.parse(), {{0, 2}, {44, 300}}, 56);
        } else {
            const auto before = interpreter.buffer();
            expectThrow<OutOfRangeException>([&] { interpreter.setData(300, hexBytes("01 02 03 04")); },
                                             "new block (size: 58) does not fit into eeprom! (57)");
            // The size is checked before the buffer grows, so a refused append changes neither the
            // buffer nor the device.
            EXPECT_EQ(interpreter.buffer(), before);
            EXPECT_TRUE(image.access().writes.empty());
        }
    }
}

// The interpreter and the image tool are separate writers of one format, and this test holds them
// together byte by byte over the whole window, including the fill behind the end marker.
TEST_F(EepromInterpreterTest, GoldenBytesOfA32BitImageMatchTheImageTool)
{
    ImageFile image(R"({"windowSize": 64, "blocks": []})");
    EepromInterpreter interpreter(image.access());
    ASSERT_TRUE(interpreter.setData(2, identData(Alignment::Bit32, 64)));
    // 39 30 is 0x3039, the 12345 hours of the description below. 0c 00 is 12 for 3 cycles, so the
    // cycle count is stored two bits up, as 3 * 4.
    ASSERT_TRUE(interpreter.setData(300, hexBytes("39 30 0c 00")));

    const auto written = image.bytes();
    const auto expected = buildImage(R"({"windowSize": 64, "alignment": 32, "blocks": [
        {"id": 2, "eepromSize": 64, "name": "VTX930", "serialNumber": 123456},
        {"id": 300, "hours": 12345, "cycles": 3}]})");
    EXPECT_EQ(written, expected);
    EXPECT_EQ(slice(written, 0, 4), hexBytes("02 00 2c 00"));
    EXPECT_EQ(slice(written, 44, 4), hexBytes("2c 01 0c 00"));
    // Block 300 has an 8-byte header: these two zero bytes are padding and move the data from
    // offset 50 to 52.
    EXPECT_EQ(slice(written, 50, 2), hexBytes("00 00"));
    EXPECT_EQ(slice(written, 52, 4), hexBytes("39 30 0c 00"));
    EXPECT_EQ(slice(written, 56, 2), hexBytes("ff ff"));
    expectValidChain(image.parse(), {{0, 2}, {44, 300}}, 56);

    // Read back, block 300 yields its 4 data bytes and the end marker.
    EXPECT_EQ(interpreter.getData(300), hexBytes("39 30 0c 00 ff ff"));
    // A second interpreter reads the file itself, so the result can't come from the first one's
    // buffer.
    EepromInterpreter reread(image.file());
    EXPECT_EQ(reread.getData(300), hexBytes("39 30 0c 00 ff ff"));
    EXPECT_EQ(reread.alignment(), Alignment::Bit32);
}

// Just the exact value 32 selects 32-bit alignment. The other words tried here, even 0 and 0xFFFF,
// mean 16-bit and do not make the image invalid.
TEST_F(EepromInterpreterTest, AlignmentWordOtherThan32MakesA16BitImage)
{
    for (const unsigned int word : {0u, 16u, 33u, 0xFFFFu}) {
        SCOPED_TRACE("alignment word " + std::to_string(word));
        ImageFile image(R"({"windowSize": 64, "blocks": [{"id": 2, "alignment": )" + std::to_string(word) + "}]}");
        EepromInterpreter interpreter(image.access());
        EXPECT_EQ(interpreter.alignment(), Alignment::Bit16);
        EXPECT_TRUE(interpreter.isValid());
    }
}

// Id 0 stands for the start of the image, not for a block, so the erase takes in the ident as
// well.
TEST_F(EepromInterpreterTest, EraseOfTheWholeWindowKeepsTheMetadata)
{
    ImageFile image(R"({"windowSize": 80, "alignment": 32, "blocks": [{"id": 2}, {"id": 300, "hours": 9}]})");
    EepromInterpreter interpreter(image.access());
    const auto bufferLength = interpreter.buffer().size();

    EXPECT_TRUE(interpreter.eraseAfterBlock(0));
    // The device is erased over the full EEPROM size of 80 bytes, while the buffer keeps its
    // length of 44 + 12 + 2 = 58 and is only filled with ff.
    EXPECT_EQ(image.access().writes, (std::vector<std::pair<unsigned int, std::size_t>>{{0, 80}}));
    EXPECT_EQ(image.bytes(), Bytes(80, 0xFF));
    EXPECT_EQ(interpreter.buffer(), Bytes(bufferLength, 0xFF));
    // Alignment and size stay in memory although the ident they came from is gone. The append
    // below depends on this: without valid metadata it would throw for want of an ident block.
    EXPECT_TRUE(interpreter.isValid());
    EXPECT_EQ(interpreter.alignment(), Alignment::Bit32);
    EXPECT_EQ(interpreter.eepromSize(), 80u);

    // The next block lands on the erased bytes at offset 0.
    image.access().writes.clear();
    EXPECT_TRUE(interpreter.setData(300, hexBytes("01 00 00 00")));
    EXPECT_EQ(image.access().writes, (std::vector<std::pair<unsigned int, std::size_t>>{{0, 14}}));
    expectValidChain(image.parse(), {{0, 300}}, 12);
    EXPECT_EQ(slice(interpreter.getData(300), 0, 4), hexBytes("01 00 00 00"));
}

// Block 300 ends at 56, block 12001 with 6 + 2 bytes at 64, and the end marker at 66. Erasing
// behind the ident writes 66 - 44 = 22 bytes, up to the end of the buffer and not of the 128-byte
// window.
TEST_F(EepromInterpreterTest, EraseBehindABlockAndAppendsBeyondTheErasedBuffer)
{
    ImageFile image(R"({"windowSize": 128, "blocks": [
        {"id": 2}, {"id": 300, "hours": 9}, {"id": 12001, "data": "01 02"}]})");
    EepromInterpreter interpreter(image.access());

    EXPECT_TRUE(interpreter.eraseAfterBlock(2));
    EXPECT_EQ(image.access().writes, (std::vector<std::pair<unsigned int, std::size_t>>{{44, 22}}));
    expectValidChain(image.parse(), {{0, 2}}, 44);
    expectThrow<BlockNotFoundException>([&] { interpreter.getData(300); },
                                        "Found end block while searching block id: 300");

    // Longer than the erased part of the buffer: it grows as far as needed.
    EXPECT_TRUE(interpreter.setData(12002, Bytes(40, 0x5A)));
    // The block takes 6 + 40 = 46 bytes, from 44 to 90. With the end marker that needs 92 bytes,
    // where the buffer had 66.
    expectValidChain(image.parse(), {{0, 2}, {44, 12002}}, 90);
    EXPECT_EQ(interpreter.getData(12002), Bytes(40, 0x5A));
    EXPECT_TRUE(interpreter.setData(300, hexBytes("02 00 00 00")));
    expectValidChain(image.parse(), {{0, 2}, {44, 12002}, {90, 300}}, 102);

    // An unknown id gives false and a log entry here, while getData throws for it.
    EXPECT_FALSE(interpreter.eraseAfterBlock(777));
    EXPECT_THAT(m_log.output(), HasSubstr("exception on erasing after block id 777: "
                                          "Found end block while searching block id: 777"));
}

// Buffer and metadata may change only after the device has accepted the write; otherwise later
// reads would serve data the EEPROM never got.
TEST_F(EepromInterpreterTest, FailedWriteLeavesBufferAndMetadataAsTheEepromHolds)
{
    ImageFile image(R"({"windowSize": 96, "blocks": [{"id": 2}, {"id": 12001, "data": "11 22"}]})");
    EepromInterpreter interpreter(image.access());
    const auto buffer = interpreter.buffer();
    image.access().failWrites = true;

    EXPECT_FALSE(interpreter.setData(300, hexBytes("01 02 03 04")));   // append
    EXPECT_FALSE(interpreter.setData(12001, hexBytes("aa bb")));       // update
    EXPECT_FALSE(interpreter.eraseAfterBlock(2));
    EXPECT_FALSE(interpreter.eraseAfterBlock(0));
    // All four calls got as far as the access, so the false results come from the failed writes
    // and not from an earlier check.
    EXPECT_EQ(image.access().writes.size(), 4u);
    EXPECT_EQ(interpreter.buffer(), buffer);
    expectThrow<BlockNotFoundException>([&] { interpreter.getData(300); },
                                        "Found end block while searching block id: 300");
    EXPECT_EQ(interpreter.getData(12001), hexBytes("11 22"));

    image.access().failWrites = false;
    EXPECT_TRUE(interpreter.setData(300, hexBytes("01 02 03 04")));
    // The append lands at 52, right behind block 12001, which shows that the failed attempts did
    // not move the end of the chain.
    expectValidChain(image.parse(), {{0, 2}, {44, 12001}, {52, 300}}, 64);
}

// Storing the first ident sets a temporary EEPROM size before the write. When the write fails,
// that size must not remain: it reads 0 here, the buffer is the bare end marker again, and other
// blocks are still refused.
TEST_F(EepromInterpreterTest, FailedIdentRepairLeavesTheImageInvalid)
{
    ImageFile image(R"({"windowSize": 64, "blocks": []})");
    EepromInterpreter interpreter(image.access());
    image.access().failWrites = true;

    EXPECT_FALSE(interpreter.setData(2, identData(Alignment::Bit16, 64)));
    EXPECT_FALSE(interpreter.isValid());
    EXPECT_EQ(interpreter.eepromSize(), 0u);
    EXPECT_EQ(interpreter.buffer(), hexBytes("ff ff"));
    expectThrow<MissingIdentException>([&] { interpreter.setData(300, Bytes(4, 0)); },
                                       "can not add block without ident2 block!");
}

TEST_F(EepromInterpreterTest, UpdatePastTheEepromSizeEndsInTheAppendsError)
{
    // The ident says 50 bytes, the chain runs to 54.
    ImageFile image(R"({"windowSize": 96, "blocks": [{"id": 2, "eepromSize": 50}, {"id": 12001, "data": "11 22 33 44"}]})");
    EepromInterpreter interpreter(image.access());
    const auto before = interpreter.buffer();
    // Block 12001 reaches past byte 50, so it is not updated in place and setData goes on to
    // append it. The new copy would need 54 + 10 + 2 = 66 bytes, which is why the message speaks
    // of a new block although the id exists.
    expectThrow<OutOfRangeException>([&] { interpreter.setData(12001, hexBytes("01 02 03 04")); },
                                     "new block (size: 66) does not fit into eeprom! (50)");
    EXPECT_EQ(interpreter.buffer(), before);
    EXPECT_TRUE(image.access().writes.empty());
}

// An exception from the access passes through setData unchanged, on the update path and on the
// append path. The buffer may therefore not be altered before the write has returned.
TEST_F(EepromInterpreterTest, ThrowingAccessLeavesTheBufferAsItWas)
{
    ImageFile image(R"({"windowSize": 96, "blocks": [{"id": 2}, {"id": 12001, "data": "11 22"}]})");
    EepromInterpreter interpreter(image.access());
    const auto before = interpreter.buffer();
    image.access().throwWrites = true;
    expectThrow<std::runtime_error>([&] { interpreter.setData(12001, hexBytes("aa bb")); }, "device gone");
    expectThrow<std::runtime_error>([&] { interpreter.setData(300, hexBytes("01 02 03 04")); }, "device gone");
    EXPECT_EQ(image.access().writes.size(), 2u); // a failed update is not retried as an append
    EXPECT_EQ(interpreter.buffer(), before);
}

// The block is 8 + 2 = 10 bytes long, and the room is counted from data offset 8, which leaves 2
// bytes for 3. The update is refused rather than appended, because a second block with this id
// would never be found: the first valid one wins.
TEST_F(EepromInterpreterTest, UpdateLongerThanTheBlockIsRefused)
{
    ImageFile image(R"({"windowSize": 96, "alignment": 32, "blocks": [{"id": 2}, {"id": 12001, "data": "11 22"}]})");
    EepromInterpreter interpreter(image.access());
    const auto before = image.bytes();

    EXPECT_FALSE(interpreter.setData(12001, hexBytes("a1 a2 a3")));
    EXPECT_THAT(m_log.output(), HasSubstr("data of block 12001 (3 bytes) do not fit into the block (2 bytes from "
                                          "data offset 8)! update refused"));
    EXPECT_THAT(m_log.output(), Not(HasSubstr("add block")));
    EXPECT_TRUE(image.access().writes.empty());
    EXPECT_EQ(image.bytes(), before);
    // The returned length is again the block size less 6, so 4 bytes from offset 8: the two data
    // bytes and the end marker behind them.
    EXPECT_EQ(interpreter.getData(12001), hexBytes("11 22 ff ff"));
}

TEST_F(EepromInterpreterTest, BlocksOf32BitImagesWithOtherIdsReadTheOldPadding)
{
    // Older writers gave other ids of 32-bit images an 8-byte header; they
    // are read at offset 6, so the padding comes first and the update room
    // covers it.
    ImageFile image(R"({"windowSize": 96, "alignment": 32, "blocks": [{"id": 2},
        {"id": 5000, "headerLength": 8, "data": "11 22"}]})");
    EepromInterpreter interpreter(image.access());
    EXPECT_EQ(interpreter.getData(5000), hexBytes("00 00 11 22"));
    // The block has 8 + 2 = 10 bytes. Counted from offset 6 that is room for 4, so the update
    // fits, overwrites the padding and leaves the end of the chain at 54.
    EXPECT_TRUE(interpreter.setData(5000, hexBytes("a1 a2 a3 a4")));
    EXPECT_EQ(interpreter.getData(5000), hexBytes("a1 a2 a3 a4"));
    expectValidChain(image.parse(), {{0, 2}, {44, 5000}}, 54);
}

// A broken image must not make the constructor throw. It logs the reason and leaves an invalid
// interpreter, which refuses blocks other than the ident.
TEST_F(EepromInterpreterTest, MalformedImagesAreNeverReadOutsideTheBuffer)
{
    struct Case
    {
        const char* name;
        std::string description;
        std::string warning;
    };
    // Three cases break the chain itself, so the whole buffer is cleared. In the third the chain
    // is sound and only the ident is too short to supply the metadata. The last window ends with
    // the ident at byte 44, which leaves no room for an end marker.
    const std::vector<Case> cases = {
        {"header cut off", R"({"windowSize": 64, "blocks": [{"id": 2}, {"id": 300, "cutHeader": 4}]})",
         "clear complete buffer with invalid eeprom content! Header of block 300 at offset 44 is cut off by the end "
         "of the buffer!"},
        {"size below a header", R"({"windowSize": 64, "blocks": [{"id": 2}, {"id": 7, "data": "", "size": 3}]})",
         "clear complete buffer with invalid eeprom content! Block 7 has an invalid size of 3 bytes!"},
        {"ident with 4 data bytes", R"({"windowSize": 64, "blocks": [{"id": 2, "type": "raw", "data": "20 00 40 00"}]})",
         "eeprom content is not valid or has no ident2 block! ident2 block holds only 4 data bytes!"},
        {"no end marker", R"({"windowSize": 44, "endMarker": false, "blocks": [{"id": 2}]})",
         "clear complete buffer with invalid eeprom content! Block 65535 and no end block found!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The log collects across the loop; without the reset, output of an earlier case could
        // satisfy the check for this one.
        m_log.reset();
        ImageFile image(c.description);
        EepromInterpreter interpreter(image.access());
        EXPECT_FALSE(interpreter.isValid());
        EXPECT_THAT(m_log.output(), HasSubstr(c.warning));
        expectThrow<MissingIdentException>([&] { interpreter.setData(300, Bytes(4, 0)); },
                                           "can not add block without ident2 block!");
    }
}

// 0xFFFF as an id has the same two bytes as the end marker, so a block stored under it would cut
// the chain at that point. setData therefore refuses it even with empty data, before anything is
// written, and a lookup treats it as not found.
TEST_F(EepromInterpreterTest, EndMarkerIdHoldsNoData)
{
    ImageFile image(R"({"windowSize": 64, "blocks": [{"id": 2}]})");
    EepromInterpreter interpreter(image.access());
    expectThrow<BlockNotFoundException>([&] { interpreter.getData(0xFFFF); },
                                        "Found end block while searching block id: 65535");
    EXPECT_FALSE(interpreter.setData(0xFFFF, {}));
    EXPECT_FALSE(interpreter.setData(0xFFFF, hexBytes("01 02")));
    EXPECT_THAT(m_log.output(), HasSubstr("block id 65535 is the end marker and can hold no data"));
    EXPECT_TRUE(image.access().writes.empty());
    expectValidChain(image.parse(), {{0, 2}}, 44);
}

TEST_F(EepromInterpreterTest, RecordsLongerThanTheBlockDataThrowNamingTheBlock)
{
    // An ident block with only 20 data bytes: usable for the metadata, too
    // short for the 38-byte identity.
    ImageFile image(R"({"windowSize": 96, "blocks": [{"id": 2, "type": "raw",
        "data": "10 00 60 00 00 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e"}]})");
    EepromInterpreter interpreter(image.access());
    EXPECT_TRUE(interpreter.isValid());
    // The length is compared with the packed record before the conversion, so 20 bytes are not
    // read as 38. A valid interpreter alone does not promise that the full identity can be read.
    expectThrow<InvalidEepromException>([&] { interpreter.get<converter::IdentConverter>(2); },
                                        "Block 2 holds 20 data bytes, its record needs 38!");
}

TEST_F(EepromInterpreterTest, IdentRepairDropsOldBlocksThatDoNotStartBehindIt)
{
    // No ident, one long user block: the repaired ident at offset 0 would
    // end in the middle of it.
    ImageFile image(R"({"windowSize": 128, "blocks": [{"id": 12001, "data": ")" + std::string(150, 'a') + R"("}]})");
    // The 150 hex digits are 75 data bytes, so with its 6-byte header the old block runs to 81,
    // well past byte 44 where the new ident ends. No block starts at 44, and the rest can't be
    // kept as a chain.
    EepromInterpreter interpreter(image.access());
    ASSERT_FALSE(interpreter.isValid());

    EXPECT_TRUE(interpreter.setData(2, identData(Alignment::Bit16, 128)));
    // Only the ident and a fresh end marker are left, 44 + 2 bytes; the remains of the old block
    // are no longer part of the buffer.
    EXPECT_EQ(interpreter.buffer().size(), 46u);
    expectValidChain(image.parse(), {{0, 2}}, 44);
    EXPECT_TRUE(interpreter.isValid());
}

// A bad checksum makes the ident unusable, but its size still leads to the next block. As the new
// ident also ends at 44, where block 300 starts, the chain behind it stays in use.
TEST_F(EepromInterpreterTest, IdentRepairKeepsBlocksBehindABadIdentOfTheSameLength)
{
    ImageFile image(R"({"windowSize": 96, "blocks": [{"id": 2, "checksum": "bad"}, {"id": 300, "hours": 4}]})");
    EepromInterpreter interpreter(image.access());
    ASSERT_FALSE(interpreter.isValid());

    EXPECT_TRUE(interpreter.setData(2, identData(Alignment::Bit16, 96)));
    // The write has the same 46 bytes as on a blank image, but here the last two must be the id of
    // block 300 and not an end marker, or the chain would stop at 44.
    EXPECT_EQ(image.access().writes, (std::vector<std::pair<unsigned int, std::size_t>>{{0, 46}}));
    expectValidChain(image.parse(), {{0, 2}, {44, 300}}, 56);
    EXPECT_EQ(slice(interpreter.getData(300), 0, 4), hexBytes("04 00 00 00"));
}

TEST_F(EepromInterpreterTest, FactoryCreatesAnInterpreterThatReadsTheWindowAtOnce)
{
    ImageFile image(R"({"windowSize": 64, "blocks": [{"id": 2}, {"id": 300, "hours": 3}]})");
    // create() already does the read and the logging checked below. Later writes go through the
    // same access, so the image has to outlive the interpreter.
    const auto interpreter = EepromInterpreterFactory().create(image.access());
    // Changes behind its back are not seen: the window was read at creation.
    writeFile(image.path(), Bytes(64, 0xFF));
    EXPECT_EQ(slice(interpreter->getData(300), 0, 4), hexBytes("03 00 00 00"));
    EXPECT_THAT(m_log.output(), HasSubstr("Read from " + image.path() + " with offset 0"));
    EXPECT_THAT(m_log.output(), HasSubstr("eeprom alignment: 16Bit"));
    EXPECT_THAT(m_log.output(), HasSubstr("eeprom size:      64"));
}

TEST_F(EepromInterpreterTest, BlocksAppendedToA16BitImageReadBackExactlyAndUpdateInPlace)
{
    // Blocks 110 and 300 are read at offset 8 in 16-bit images too; created
    // with a 6-byte header they would read two bytes off and their update
    // would spill into the next block.
    ImageFile image(R"({"windowSize": 128, "alignment": 16, "blocks": [{"id": 2}]})");
    EepromInterpreter interpreter(image.access());
    Bytes codes(20);
    // Distinct values make a read that is two bytes off visible; a uniform fill could hide it.
    for (std::size_t i = 0; i < codes.size(); ++i) {
        codes[i] = static_cast<std::uint8_t>(i + 1);
    }
    ASSERT_TRUE(interpreter.setData(110, codes));
    ASSERT_TRUE(interpreter.setData(300, hexBytes("d2 04 e0 00")));
    // Both blocks get an 8-byte header: 8 + 20 = 28 bytes lead from 44 to 72, and 8 + 4 = 12 from
    // there to 84.
    expectValidChain(image.parse(), {{0, 2}, {44, 110}, {72, 300}}, 84);
    EXPECT_EQ(slice(interpreter.getData(110), 0, 20), codes);
    EXPECT_EQ(slice(interpreter.getData(300), 0, 4), hexBytes("d2 04 e0 00"));

    // Kept to show that the update of block 110 stops at byte 72. It is compared with the file and
    // with the buffer, since the two are changed separately.
    const auto block300 = slice(image.bytes(), 72, 12);
    image.access().writes.clear();
    ASSERT_TRUE(interpreter.setData(110, Bytes(20, 0x42)));
    EXPECT_EQ(image.access().writes, (std::vector<std::pair<unsigned int, std::size_t>>{{44, 28}}));
    EXPECT_EQ(slice(image.bytes(), 72, 12), block300);
    EXPECT_EQ(slice(interpreter.buffer(), 72, 12), block300);
    EXPECT_EQ(slice(interpreter.getData(110), 0, 20), Bytes(20, 0x42));
    const auto parsed = image.parse();
    expectValidChain(parsed, {{0, 2}, {44, 110}, {72, 300}}, 84);
    // d2 04 is 0x04d2, or 1234 hours; e0 00 is 224, which is 56 cycles times 4.
    EXPECT_EQ(parsed["blocks"][2]["decoded"]["hours"].asUInt(), 1234u);
    EXPECT_EQ(parsed["blocks"][2]["decoded"]["cycles"].asUInt(), 56u);
}

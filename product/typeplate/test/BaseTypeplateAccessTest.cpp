// The standard type-plate blocks of one window, over images built by the
// independent image tool and written through a real file access.

#include "EepromImageTool.h"

#include <kxeepromdata2/EepromException.h>
#include <kxtypeplate/BaseTypeplateAccess.h>


#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace kxeepromdata2;
using namespace kxeepromdata2::test;
using kxtypeplate::BaseTypeplateAccess;
using ::testing::HasSubstr;

namespace {

using Bytes = std::vector<std::uint8_t>;
using Modifications = external::ModificationType<unsigned short, 10u>;

// Fills the entries from index 0 in list order and leaves the rest as the type default-constructs
// them. The list must hold at most ten values, because the index is not checked here against the
// array's ten places.
Modifications codes(std::initializer_list<unsigned short> values)
{
    Modifications result;
    std::size_t i = 0;
    for (const auto value : values) {
        result[i++] = types::Servicecode<unsigned short>(value);
    }
    return result;
}

/// A factory that counts its interpreters, to show the injected one is used.
class CountingFactory : public EepromInterpreterFactory
{
public:
    // Counts first, then hands over to the real factory, so the class under test works on a
    // genuine interpreter and not on a mock.
    std::unique_ptr<IEepromInterpreter> create(IEepromAccess& access) const override
    {
        ++created;
        return EepromInterpreterFactory::create(access);
    }
    // Mutable because create() is const in the base class, and the count still has to change
    // there.
    mutable int created = 0;
};

class BaseTypeplateAccessTest : public ::testing::Test
{
protected:
    // A fixture object exists per test, so the log text one test checks holds no messages from
    // another.
    CapturedLog m_log;
};

} // namespace

// Reads one image with all three typed blocks and compares each value with the JSON it was built
// from. Nothing is written here.
TEST_F(BaseTypeplateAccessTest, ReadsTheTypedBlocksTheImageToolWrites)
{
    ImageFile image(R"({"windowSize": 256, "alignment": 32, "blocks": [
        {"id": 2, "partNumber": "1234.5678", "variant": 7, "hwCode": 3, "productIndex": "01.02",
         "serialNumber": 123456789, "productDate": "2021-01-05", "readCode": 42, "testInstruction": "02.01",
         "name": "VTX930"},
        {"id": 110, "serviceCodes": ["37/3", "12/1"]},
        {"id": 300, "hours": 1234, "cycles": 56}]})");
    CountingFactory factory;
    // The object is const to show that the getters need no write access to it.
    const BaseTypeplateAccess access(image.access(), factory);
    EXPECT_EQ(factory.created, 1);

    const auto ident = access.getIdent2();
    EXPECT_EQ(ident.alignment, Alignment::Bit32);
    EXPECT_EQ(ident.eepromsize, 256u);
    EXPECT_EQ(ident.partNumber.toString(), "1234.5678");
    EXPECT_EQ(ident.variant.toString(), "07");
    EXPECT_EQ(ident.hwCode, 3u);
    EXPECT_EQ(ident.productIndex.toString(), "01.02");
    EXPECT_EQ(ident.serialNumber.toString(), "123456/89");
    EXPECT_EQ(ident.productDate.toString(), "2021-01-05");
    EXPECT_EQ(ident.readCode, 42u);
    EXPECT_EQ(ident.testInstruction.toString(), "02.01");
    EXPECT_EQ(ident.name, "VTX930");

    const auto modifications = access.getModification110();
    EXPECT_EQ(modifications[0].toString(), "37/3");
    EXPECT_EQ(modifications[1].toString(), "12/1");
    // The image lists just two service codes, so the last of the ten entries reads as 0.
    EXPECT_EQ(modifications[9].value(), 0);
    EXPECT_EQ(access.getStatistics().opHours.toString(), "1234/56");
}

// Starts with just the ident block, which takes the bytes 0 to 43. The later blocks therefore
// begin at 44, and each append moves the end of the chain.
TEST_F(BaseTypeplateAccessTest, FreshWindowGetsItsBlocksAppendedAndUpdatedInPlace)
{
    ImageFile image(R"({"windowSize": 128, "alignment": 32, "blocks": [{"id": 2}]})");
    BaseTypeplateAccess access(image.access());

    // Reading a block that is absent throws instead of giving default values.
    expectThrow<BlockNotFoundException>([&] { access.getStatistics(); },
                                        "Found end block while searching block id: 300");
    EXPECT_TRUE(access.setStatistics({types::OpHours(77, 3)}));
    EXPECT_EQ(access.getStatistics().opHours.toString(), "77/3");
    // Both fields are little-endian: the id 300 is 0x012c, and the size 12 counts the header as
    // well as the data.
    EXPECT_EQ(slice(image.bytes(), 44, 4), hexBytes("2c 01 0c 00")); // 8-byte header, 4 data bytes

    // Block 300 ends at 44 + 12 = 56, so block 110 is appended there. With 8 header bytes and ten
    // 2-byte codes it ends at 56 + 28 = 84.
    EXPECT_TRUE(access.setModification110(codes({0xC025})));
    expectValidChain(image.parse(), {{0, 2}, {44, 300}, {56, 110}}, 84);
    // The block now exists, so its content is replaced: offsets and chain end must stay as they
    // were after the first call.
    EXPECT_TRUE(access.setModification110(codes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10})));
    const auto parsed = image.parse();
    expectValidChain(parsed, {{0, 2}, {44, 300}, {56, 110}}, 84);
    EXPECT_EQ(parsed["blocks"][2]["decoded"]["serviceCodes"][9].asString(), "10/0");
    EXPECT_EQ(access.getModification110()[9].value(), 10);
}

// On a blank window the ident block has to come first. Other blocks are refused until it is there,
// since its alignment decides the header length of those that follow.
TEST_F(BaseTypeplateAccessTest, IdentWrittenOnABlankWindowSetsTheHeaderRuleForLaterBlocks)
{
    ImageFile image(R"({"windowSize": 128, "blocks": []})");
    BaseTypeplateAccess access(image.access());
    expectThrow<MissingIdentException>([&] { access.setStatistics({types::OpHours(1, 1)}); },
                                       "can not add block without ident2 block!");

    external::IdentType ident;
    ident.alignment = Alignment::Bit32;
    ident.eepromsize = 128;
    ident.name = "PAB";
    EXPECT_TRUE(access.setIdent2(ident));
    EXPECT_EQ(access.getIdent2(), ident);
    EXPECT_TRUE(access.interpreter().setData(12001, hexBytes("01 02")));
    // Ident header 6 bytes; the user block of the now 32-bit image 8.
    expectValidChain(image.parse(), {{0, 2}, {44, 12001}}, 54);
    // Two bytes went in, four come out. The stored size is 8 + 2 = 10, and the reader takes 10 - 6
    // = 4 data bytes from offset 8, so two blank bytes behind the block are read as well.
    EXPECT_EQ(access.interpreter().getData(12001), hexBytes("01 02 ff ff"));
}

TEST_F(BaseTypeplateAccessTest, ModificationBlockOfTheOldHeaderRuleStaysReadableAndUpdatable)
{
    // A 16-bit block 110 written with a 6-byte header (size 26) is read and
    // updated at offset 8: entries 0-8 lie inside it, entry 9 would be the
    // next block's id.
    ImageFile image(R"({"windowSize": 128, "alignment": 16, "blocks": [
        {"id": 2},
        {"id": 110, "headerLength": 6, "serviceCodes": [99, 1, 2, 3, 4, 5, 6, 7, 8, 9]},
        {"id": 300, "hours": 5}]})");
    BaseTypeplateAccess access(image.access());

    // Block 110 starts at 44 and its data at 50, but reading starts at 52. The first code, 99, is
    // therefore missed and entry 0 gives 1.
    const auto before = access.getModification110();
    for (unsigned short i = 0; i < 9; ++i) {
        EXPECT_EQ(before[i].value(), i + 1) << "entry " << i;
    }
    EXPECT_EQ(before[9].value(), 300); // the id of block 300 behind it

    // Kept to prove that the coming update leaves the neighbour untouched. Block 300 takes the
    // bytes 70 to 81.
    const auto block300 = slice(image.bytes(), 70, 12);
    // The call reports success although the tenth code, 20, finds no room; the log message is the
    // sign of it.
    EXPECT_TRUE(access.setModification110(codes({11, 12, 13, 14, 15, 16, 17, 18, 19, 20})));
    EXPECT_THAT(m_log.output(), HasSubstr("block 110 has a 6-byte header: its last 2 data bytes lie behind the "
                                          "block and are not written"));
    // One write of the whole block, header included: it ends at 44 + 26 = 70, just where block 300
    // begins.
    EXPECT_EQ(image.access().writes, (std::vector<std::pair<unsigned int, std::size_t>>{{44, 26}}));
    EXPECT_EQ(slice(image.bytes(), 70, 12), block300);
    // The data bytes 18 and 19 still come from the next block, whose id 300 is stored as 2c 01.
    EXPECT_EQ(slice(access.interpreter().getData(110), 18, 2), hexBytes("2c 01"));
    const auto after = access.getModification110();
    for (unsigned short i = 0; i < 9; ++i) {
        EXPECT_EQ(after[i].value(), i + 11) << "entry " << i;
    }
    EXPECT_EQ(access.getStatistics().opHours.hours(), 5u);
    const auto parsed = image.parse();
    expectValidChain(parsed, {{0, 2}, {44, 110}, {70, 300}}, 82);
}

// The reported length is the block size less 6. Four raw bytes behind an 8-byte header give 12 - 6
// = 6, and an empty block gives 8 - 6 = 2. Both are below what the records need, so the getters
// throw instead of reading on.
TEST_F(BaseTypeplateAccessTest, BlocksShorterThanTheirRecordThrowNamingTheBlock)
{
    ImageFile image(R"({"windowSize": 128, "alignment": 32, "blocks": [
        {"id": 2}, {"id": 110, "type": "raw", "data": "01 00 02 00"}, {"id": 300, "type": "raw", "data": ""}]})");
    const BaseTypeplateAccess access(image.access());
    expectThrow<InvalidEepromException>([&] { access.getModification110(); },
                                        "Block 110 holds 6 data bytes, its record needs 20!");
    expectThrow<InvalidEepromException>([&] { access.getStatistics(); },
                                        "Block 300 holds 2 data bytes, its record needs 4!");
}

TEST_F(BaseTypeplateAccessTest, DamagedIdentPartsReachTheCaller)
{
    ImageFile image(R"({"windowSize": 64, "blocks": [{"id": 2, "type": "raw",
        "data": "10 00 40 00 00 00 00 e1 f5 05 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"}]})");
    // Outside the try block: building the access must succeed on a damaged ident, and the error
    // belongs to getIdent2().
    const BaseTypeplateAccess access(image.access());
    try {
        access.getIdent2();
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        // The stored part number is one above the limit. The exception of the value type arrives
        // unchanged and is not turned into an EEPROM exception.
        EXPECT_STREQ(e.what(), "value '100000000' must be <= 99999999");
    }
}

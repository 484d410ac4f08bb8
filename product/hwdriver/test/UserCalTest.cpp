// The stored forms of the calibration blocks against eepimage.py, which packs
// and decodes them independently.

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CalTestSupport.h"
#include "typeplate/UserCal.h"

namespace businesslogic::vtx::hw::test {
namespace {

using namespace kxeepromdata2::converter;
using tarvel::vop::vtx::structs::Cal;
using tarvel::vop::vtx::structs::CalRfIn;
using tarvel::vop::vtx::structs::fg::PreAmpAssemblyCal;

// Each row of the layout table is checked in both directions: our converter must pack the same
// bytes as the tool, and must read the tool's bytes back into the expected record. Floating-point
// values are stored as 32-bit floats, so expectations go through single() where that loses digits,
// as with 0.1; values such as 12.5 are exact and are compared directly. The other tests pin how an
// attenuation becomes a whole number, that reserved bytes do not matter, and that block 16002
// needs its board to be decoded.
double single(double value)
{
    return static_cast<double>(static_cast<float>(value));
}

struct LayoutCase
{
    std::string name;
    /// The block as eepimage.py describes it.
    std::string block;
    // Must equal the id inside `block`, because the parsed image is searched for it.
    unsigned id;
    // Passed to the parser to choose between layouts sharing an id; empty where the id alone is
    // enough.
    std::string board;
    std::size_t length;
    /// What our converter packs for the same record.
    std::vector<std::uint8_t> packed;
    /// Unpacks the tool's bytes and checks the record and the tool's own
    /// decoding of them.
    std::function<void(const std::vector<std::uint8_t>&, const Json::Value&)> check;
};

TEST(UserCalPacking, EveryLayoutMatchesTheImageToolBothWays)
{
    // Some records hold more than the block can store, to pin what is lost. In the first row
    // version 261 (0x105) keeps its low byte 5, and detBias 0x51234 keeps 0x1234, which is the
    // 4660 given to the tool.
    const std::vector<LayoutCase> cases{
        {"16000: version, detBias low 16 bits, three floats, 41 zeros",
         R"({"id": 16000, "version": 5, "detBias": 4660, "detSensitivity": 0.1, "gainPreAmpSection": 12.5,
             "gainSplitterSection": -3.25})",
         16000, "", 56, bytesOf(AdjustmentConverter::convert(AdjustmentRecord{261, 0x51234, 0.1, 12.5, -3.25})),
         [](const std::vector<std::uint8_t>& bytes, const Json::Value& decoded) {
             const AdjustmentRecord record = AdjustmentConverter::convert(packedFrom<User16000Packed>(bytes));
             EXPECT_EQ(record, (AdjustmentRecord{5, 0x1234, single(0.1), 12.5, -3.25}));
             EXPECT_EQ(record.detSensitivity, decoded["detSensitivity"].asDouble());
             // Shows that the value really went through a 32-bit float; an unrounded 0.1 would
             // make the comparison above meaningless.
             EXPECT_NE(record.detSensitivity, 0.1);
         }},
        {"CDE 16002: rfAttFor0dBGain 12.7 stored as 12",
         R"({"id": 16002, "type": "preAmpCdeCal", "version": 3, "detBias": 700, "rfAttFor0dBGain": 12,
             "rfIn": {"volt": 1.25, "dBm": -7.5}})",
         16002, "preAmpCde", 58,
         bytesOf(PreAmpCdeCalConverter::convert(PreAmpCdeCalRecord{3, 700, 12.7, CalRfIn{1.25, -7.5}})),
         [](const std::vector<std::uint8_t>& bytes, const Json::Value& decoded) {
             const auto record = PreAmpCdeCalConverter::convert(packedFrom<User16002PackedPreAmpCde>(bytes));
             // The fraction of 12.7 is gone after packing, so reading gives 12.0.
             EXPECT_EQ(record, (PreAmpCdeCalRecord{3, 700, 12.0, CalRfIn{1.25, -7.5}}));
             EXPECT_EQ(decoded["rfAttFor0dBGain"].asUInt(), 12u);
         }},
        {"CDE 16002: a negative rfAttFor0dBGain stored as 0",
         R"({"id": 16002, "type": "preAmpCdeCal", "rfAttFor0dBGain": 0})", 16002, "preAmpCde", 58,
         bytesOf(PreAmpCdeCalConverter::convert(PreAmpCdeCalRecord{1, 0, -3.0, CalRfIn{}})),
         [](const std::vector<std::uint8_t>& bytes, const Json::Value&) {
             // The JSON names only the attenuation, so the byte comparison also requires the
             // tool's defaults for the other fields to match version 1, detBias 0 and an empty
             // CalRfIn.
             EXPECT_EQ(PreAmpCdeCalConverter::convert(packedFrom<User16002PackedPreAmpCde>(bytes)).rfAttFor0dBGain,
                       0.0);
         }},
        {"FG 16002: seven 16-bit settings, 26 bytes",
         R"({"id": 16002, "type": "preAmpFgAssemblyCal", "version": 7, "vGateCha3024": 1, "vGateHmc998": 1023,
             "vGateHmc994": 513, "scalePwrInC": 4, "odrRef": 4095, "tempRef": 2048, "vRef": 65535})",
         16002, "preAmpFg", 26,
         bytesOf(PreAmpAssemblyCalConverter::convert(PreAmpAssemblyCal{7, 1, 1023, 513, 4, 4095, 2048, 0x1ffff})),
         [](const std::vector<std::uint8_t>& bytes, const Json::Value& decoded) {
             // vRef was packed from 0x1ffff and keeps only its low 16 bits, 65535.
             EXPECT_EQ(PreAmpAssemblyCalConverter::convert(packedFrom<User16002PackedPreAmpFg>(bytes)),
                       (PreAmpAssemblyCal{7, 1, 1023, 513, 4, 4095, 2048, 65535}));
             EXPECT_EQ(decoded["vRef"].asUInt(), 65535u);
         }},
        {"16003: volt, dBm, then gain0dB",
         R"({"id": 16003, "version": 2, "gain0dB": 10.5, "rfIn": {"volt": 0.75, "dBm": -12.25}})", 16003, "", 56,
         bytesOf(PreAmpFgCalConverter::convert(PreAmpFgCalRecord{2, 10.5, CalRfIn{0.75, -12.25}})),
         [](const std::vector<std::uint8_t>& bytes, const Json::Value& decoded) {
             EXPECT_EQ(PreAmpFgCalConverter::convert(packedFrom<User16003PackedPreAmpFg>(bytes)),
                       (PreAmpFgCalRecord{2, 10.5, CalRfIn{0.75, -12.25}}));
             EXPECT_EQ(decoded["gain0dB"].asDouble(), 10.5);
         }},
        {"16001: two calibration lines, 66 bytes",
         R"({"id": 16001, "version": 3, "calFwd": {"slope": 28.35, "dBm": 46.97, "mVolt": 836.2},
             "calRfl": {"slope": 29.66, "dBm": 43.23, "mVolt": 752.0}})",
         16001, "", 66,
         bytesOf(PdCalConverter::convert(PdCalRecord{3, Cal{28.35, 46.97, 836.2}, Cal{29.66, 43.23, 752.0}})),
         [](const std::vector<std::uint8_t>& bytes, const Json::Value& decoded) {
             const PdCalRecord record = PdCalConverter::convert(packedFrom<User16001Packed>(bytes));
             // 752.0 is exact as a 32-bit float and needs no single().
             EXPECT_EQ(record, (PdCalRecord{3, Cal{single(28.35), single(46.97), single(836.2)},
                                            Cal{single(29.66), single(43.23), 752.0}}));
             // A literal, so that this check does not depend on single().
             EXPECT_EQ(record.calFwd.slope, 28.350000381469727);
             EXPECT_EQ(record.calFwd.slope, decoded["calFwd"]["slope"].asDouble());
             EXPECT_EQ(record.calRfl.dBm, decoded["calRfl"]["dBm"].asDouble());
         }},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Json::Value block = blockOf(parseWithBoard(moduleImage(identBlock("Module") + "," + c.block), c.board),
                                          c.id);
        // The assertions stop the test here, because what follows needs a block that exists and
        // has the layout's exact length.
        ASSERT_FALSE(block.isNull());
        const auto stored = dataOf(block);
        ASSERT_EQ(stored.size(), c.length);
        EXPECT_EQ(c.packed, stored);
        EXPECT_TRUE(block["decoded"]["reservedZero"].asBool()) << block.toStyledString();
        c.check(stored, block["decoded"]);
    }
}

TEST(UserCalPacking, TheAttenuationIsStoredAsAWholeNumberTowardZero)
{
    struct Case
    {
        double dB;
        std::uint16_t stored;
    };
    // A plain cast of a negative, too large or NaN double to a 16-bit integer is undefined in C++,
    // so these rows fix the results. Negative values give 0 instead of wrapping. 65541 keeps its
    // low 16 bits, 5, but 1e12 gives 0xffff, which is not its low 16 bits.
    for (const Case& c : std::vector<Case>{
             {12.7, 12},
             {0.99, 0},
             {-3.0, 0},
             {-0.5, 0},
             {65535.9, 65535},
             {65536.0 + 5.0, 5},
             {1e12, 0xffff},
             {std::numeric_limits<double>::quiet_NaN(), 0},
         }) {
        SCOPED_TRACE(c.dB);
        EXPECT_EQ(storedAttenuation(c.dB), c.stored);
    }
}

TEST(UserCalPacking, ReservedBytesAreIgnoredWhenRead)
{
    User16001Packed packed = PdCalConverter::convert(PdCalRecord{2, Cal{1, 2, 3}, Cal{4, 5, 6}});
    // Changes the first and the last reserved byte: one version byte and six 4-byte floats leave
    // 41 of the 66 bytes.
    packed.reserved[0] = 0xff;
    packed.reserved[40] = 0x55;
    EXPECT_EQ(PdCalConverter::convert(packed), (PdCalRecord{2, Cal{1, 2, 3}, Cal{4, 5, 6}}));
}

TEST(UserCalPacking, Block16002IsDecodedOnlyWithTheBoardThatDecidesItsLayout)
{
    // Two layouts share the id 16002, 58 bytes for preAmpCde and 26 for preAmpFg, so the parser
    // cannot choose by id.
    const auto image = moduleImage(identBlock("Pre") + R"(, {"id": 16002, "type": "preAmpFgAssemblyCal", "odrRef": 9})");
    EXPECT_FALSE(blockOf(parseWithBoard(image), 16002).isMember("decoded"));
    EXPECT_EQ(blockOf(parseWithBoard(image, "preAmpFg"), 16002)["decoded"]["odrRef"].asUInt(), 9u);
    // Read as the other board's layout, the 26 bytes do not hold its record.
    EXPECT_FALSE(blockOf(parseWithBoard(image, "preAmpCde"), 16002).isMember("decoded"));
}

} // namespace
} // namespace businesslogic::vtx::hw::test

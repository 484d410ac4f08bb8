/*
 * Tests the fixed data behind the RF frequency bands: a nine-character text and limits in kHz for
 * each band, the band that belongs to a unit type, and the texts built from ranges and device
 * types. One test also covers how a stored range is completed, which combines that data with
 * whatever was stored. The functions are called on the class itself with literal inputs, so the
 * tests share no state and need no order. Expected values are written out, so a changed default
 * has to be changed here too.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device/paths/DeviceRfPathConstants.h"

namespace businesslogic::vtx::test {
namespace {

using FreqRangeType = DeviceRfPathConstants::FreqRangeType;
using FreqRange = DeviceRfPathConstants::FreqRange;
using tarvel::vop::vtx::enums::TypeDevice;
using tarvel::vop::vtx::enums::TypeUnit;

TEST(DeviceRfPathConstants, DefaultsAreNineCharactersWideWithTheirLimitsInKiloHertz)
{
    struct Row
    {
        FreqRangeType type;
        std::string text;
        std::uint64_t start;
        std::uint64_t stop;
    };
    // Shorter texts are filled up with blanks at the end, as in "80M-1GHz ", and the limits are
    // the text's numbers in kHz: 0.38 GHz gives 380000. The value 8 in the last row must give the
    // same hyphens and zeros as undefined.
    const std::vector<Row> rows = {
        {FreqRangeType::undefined, "---------", 0, 0},
        {FreqRangeType::A, "9k-250MHz", 9, 250000},
        {FreqRangeType::AB, "4k-400MHz", 4, 400000},
        {FreqRangeType::BC, "80M-1GHz ", 80000, 1000000},
        {FreqRangeType::CDE, "0.38-6GHz", 380000, 6000000},
        {FreqRangeType::DE, "1 - 6 GHz", 1000000, 6000000},
        {FreqRangeType::F, "6-13 GHz ", 6000000, 13000000},
        {FreqRangeType::FG, "6-18 GHz ", 6000000, 18000000},
        {static_cast<FreqRangeType>(8), "---------", 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<unsigned>(row.type));
        EXPECT_EQ(DeviceRfPathConstants::DefaultFreqRangeString(row.type), row.text);
        EXPECT_EQ(DeviceRfPathConstants::DefaultFreqRangeString(row.type).size(), 9u);
        EXPECT_EQ(DeviceRfPathConstants::DefaultFreqStart(row.type), row.start);
        EXPECT_EQ(DeviceRfPathConstants::DefaultFreqStop(row.type), row.stop);
    }
    EXPECT_EQ(DeviceRfPathConstants::NineHyphens(), "---------");
    EXPECT_EQ(DeviceRfPathConstants::DefaultFreqRange(), (FreqRange{FreqRangeType::undefined, "---------", 0, 0}));
}

TEST(DeviceRfPathConstants, InitFreqRangeCompletesWhatIsMissingAndReportsACompletedText)
{
    struct Case
    {
        const char* name;
        TypeUnit unit;
        FreqRange stored;
        FreqRange expected;
        bool changed;
    };
    // Band, text and limits are completed separately. The unit's band counts only while the stored
    // band is undefined, hyphens give way to the band's text, and zero limits to the band's
    // limits. The flag follows the hyphens alone: "own text kept" gains limits but reports false,
    // "no band" reports true though its range stays equal, and an empty text stays empty.
    const std::vector<Case> cases = {
        {"nothing stored", TypeUnit::VTA930CDE200, {FreqRangeType::undefined, "---------", 0, 0},
         {FreqRangeType::CDE, "0.38-6GHz", 380000, 6000000}, true},
        {"own text kept", TypeUnit::VTA930CDE200, {FreqRangeType::CDE, "2-6 GHz  ", 0, 0},
         {FreqRangeType::CDE, "2-6 GHz  ", 380000, 6000000}, false},
        {"limits kept", TypeUnit::VTA930FG50, {FreqRangeType::FG, "8-12 GHz ", 8000000, 12000000},
         {FreqRangeType::FG, "8-12 GHz ", 8000000, 12000000}, false},
        {"stored band kept", TypeUnit::VTA930CDE200, {FreqRangeType::AB, "---------", 0, 0},
         {FreqRangeType::AB, "4k-400MHz", 4, 400000}, true},
        {"no band", TypeUnit::undefined, {FreqRangeType::undefined, "---------", 0, 0},
         {FreqRangeType::undefined, "---------", 0, 0}, true},
        {"extension unit", TypeUnit::VTL930DE400E2, {FreqRangeType::undefined, "", 0, 0},
         {FreqRangeType::DE, "", 1000000, 6000000}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from the opposite value proves that the call writes the flag in both
        // directions; one that left it alone would fail.
        bool changed = !c.changed;
        EXPECT_EQ(DeviceRfPathConstants::InitFreqRange(c.unit, c.stored, changed), c.expected);
        EXPECT_EQ(changed, c.changed);
    }
}

TEST(DeviceRfPathConstants, GetFreqRangeGivesTheBandOfTheFamily)
{
    EXPECT_EQ(DeviceRfPathConstants::GetFreqRange(TypeUnit::VTL930CDE100), FreqRangeType::CDE);
    EXPECT_EQ(DeviceRfPathConstants::GetFreqRange(TypeUnit::VTA930DE200), FreqRangeType::DE);
    // This wide type is given the band AB, not one that spans all its letters.
    EXPECT_EQ(DeviceRfPathConstants::GetFreqRange(TypeUnit::VTA930ABCDE500), FreqRangeType::AB);
    EXPECT_EQ(DeviceRfPathConstants::GetFreqRange(TypeUnit::VTL930F100), FreqRangeType::F);
    EXPECT_EQ(DeviceRfPathConstants::GetFreqRange(TypeUnit::VTL930FG50), FreqRangeType::FG);
    EXPECT_EQ(DeviceRfPathConstants::GetFreqRange(TypeUnit::undefined), FreqRangeType::undefined);
}

TEST(DeviceRfPathConstants, TextsOfRangesAndDeviceTypes)
{
    EXPECT_EQ(DeviceRfPathConstants::FreqRangeStr({FreqRangeType::CDE, "0.38-6GHz", 380000, 6000000}),
              "freqRange=CDE \"0.38-6GHz\" range(380000kHz..6000000kHz)");
    // A value without a name leaves the name empty, but the rest of the text stays.
    EXPECT_EQ(DeviceRfPathConstants::FreqRangeStr({static_cast<FreqRangeType>(9), "", 0, 0}),
              "freqRange= \"\" range(0kHz..0kHz)");
    EXPECT_EQ(DeviceRfPathConstants::DeviceTypeStr(TypeDevice::VTA930CDE200), "\"VTA930CDE200\"");
    EXPECT_EQ(DeviceRfPathConstants::DeviceTypeStr(TypeDevice::undefined), "\"undefined\"");
    EXPECT_EQ(DeviceRfPathConstants::DeviceTypeStr(static_cast<TypeDevice>(41)), "\"\"");
}

} // namespace
} // namespace businesslogic::vtx::test

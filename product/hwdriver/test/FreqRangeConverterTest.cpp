// The one-byte frequency-range code of the configuration blocks.

#include <stdexcept>

#include <gtest/gtest.h>

#include "EepromImageTool.h"
#include "config/ConfigRecords.h"

namespace businesslogic::vtx::hw::test {
namespace {

using Range = tarvel::vop::vtx::enums::FreqRange;

TEST(FreqRangeConverter, MapsEveryRangeToTheCodeOfItsOrdinalAndBack)
{
    // The position in this array is the expected code, so the order matters: CDE stands at index 4
    // and must convert to 4 and back.
    const Range ranges[] = {Range::undefined, Range::A, Range::AB, Range::BC, Range::CDE, Range::DE, Range::F,
                            Range::FG};
    for (unsigned code = 0; code < 8; ++code) {
        SCOPED_TRACE(code);
        EXPECT_EQ(static_cast<unsigned>(FreqRangeConverter::convert(ranges[code])), code);
        EXPECT_EQ(FreqRangeConverter::convert(static_cast<::FreqRange>(code)), ranges[code]);
        EXPECT_TRUE(FreqRangeConverter::known(static_cast<std::uint8_t>(code)));
    }
    // Eight is the first value past the table. known() answers false for it without throwing, so a
    // code can be tested before it is converted.
    EXPECT_FALSE(FreqRangeConverter::known(8));
    // Both directions throw std::out_of_range for a value without an entry, but with different
    // texts: the lookup by code says "value not in container", the one by range carries the
    // message of std::map::at.
    kxeepromdata2::test::expectThrow<std::out_of_range>(
        [] { FreqRangeConverter::convert(static_cast<::FreqRange>(8)); }, "value not in container");
    kxeepromdata2::test::expectThrow<std::out_of_range>([] { FreqRangeConverter::convert(static_cast<Range>(8)); },
                                                        "map::at");
}

} // namespace
} // namespace businesslogic::vtx::hw::test

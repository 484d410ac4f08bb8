/*
 * Pins down the exact text of hexdump: an optional byte count, then for each row of 16 bytes an
 * offset, the hex values and the characters, closed by a tab. The last argument limits how many
 * bytes are shown, and a dump cut short ends in dots.
 */
#include "businesslogic/vtx/HexDump.h"

#include <string>

#include <gtest/gtest.h>

using businesslogic::vtx::hexdump;

namespace {

// Six blanks, as long as ", 0x41".
std::string const emptyByte(6, ' '); // the room of one missing byte in a row

} // namespace

TEST(HexDump, EmptyDataIsTheSizeAloneOrNothing)
{
    EXPECT_EQ(hexdump("", true, 16), "0 bytes");
    EXPECT_EQ(hexdump("", false, 16), "");
}

TEST(HexDump, AShortRowKeepsItsColumnsOnOneLine)
{
    std::string blanks;
    // 16 columns less the 3 bytes shown.
    for (int i = 0; i < 13; ++i) {
        blanks += emptyByte;
    }
    // The literal is split before the A, which would otherwise be read as part of the hex escape.
    EXPECT_EQ(hexdump(std::string("\x01\x02" "A"), true, 16),
              "3 bytes:\t000000 0x01, 0x02, 0x41" + blanks + " ..A\t");

    std::string fifteenBlanks;
    for (int i = 0; i < 15; ++i) {
        fifteenBlanks += emptyByte;
    }
    // Without the byte count the text still begins with the colon, and the line feed shows as a
    // dot.
    EXPECT_EQ(hexdump("\n", false, 16), ":\t000000 0x0a" + fifteenBlanks + " .\t");
}

TEST(HexDump, RowsBecomeTabSeparatedAndACutDumpEndsWithDots)
{
    std::string const first = "ABCDEFGHIJKLMNOP";
    std::string data = first;
    for (int i = 0; i < 24; ++i) {
        data += static_cast<char>('a' + i % 26);
    }
    ASSERT_EQ(data.size(), 40U);
    EXPECT_EQ(hexdump(data, true, 16),
              "40 bytes:\t000000 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x4b, "
              "0x4c, 0x4d, 0x4e, 0x4f, 0x50 ABCDEFGHIJKLMNOP\t...");

    std::string const twenty = first + "\xff\x7f" "xy";
    std::string blanks;
    // 20 bytes leave 4 for the second row, so 12 places stay blank. Its offset 000010 is 16 in
    // hexadecimal.
    for (int i = 0; i < 12; ++i) {
        blanks += emptyByte;
    }
    EXPECT_EQ(hexdump(twenty, true, 100),
              "20 bytes:\t000000 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x4b, "
              "0x4c, 0x4d, 0x4e, 0x4f, 0x50 ABCDEFGHIJKLMNOP\t"
              "000010 0xff, 0x7f, 0x78, 0x79" + blanks + " ..xy\t");
    // A limit equal to the size cuts nothing, so no dots follow.
    EXPECT_EQ(hexdump(twenty, true, 20), hexdump(twenty, true, 100));
    EXPECT_EQ(hexdump("AB", true, 0), "2 bytes:\t\t...");
}

/*
 * Pins the exact text of hexdump in its two forms: lines with offset, bytes and characters, or a C
 * array in braces. Expected strings are built from a shared blank filler, because a short last
 * line is padded to the width of 16 bytes.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tarvel/system/HexDump.h"

using tarvel::system::utils::hexdump;

namespace {

// A byte after the first takes six characters, as in ", 0x41", so each missing byte is replaced by
// six blanks: 3 bytes leave 13 runs.
const std::string sixBlanks(6, ' ');

std::string blanks(int runs)
{
    std::string text;
    for (int i = 0; i < runs; ++i) {
        text += sixBlanks;
    }
    return text;
}

} // namespace

TEST(HexDump, ShortBufferIsOneLineWithOffsetBytesAndCharacters)
{
    const unsigned char data[] = {0x01, 0x02, 0x41};
    EXPECT_EQ(hexdump(data, 3, false), "000000 0x01, 0x02, 0x41" + blanks(13) + " ..A\n");
    // A C-array line starts with one blank, and each byte with " 0x".
    EXPECT_EQ(hexdump(data, 3, true), "{\n  0x01, 0x02, 0x41" + blanks(13) + "\n};");
}

TEST(HexDump, EmptyBuffer)
{
    EXPECT_EQ(hexdump(nullptr, 0, false), "\n");
    EXPECT_EQ(hexdump(nullptr, 0, true), "{\n\n};");
}

TEST(HexDump, FullLinesAndTheLineAfter)
{
    std::vector<unsigned char> data;
    for (int i = 0; i < 17; ++i) {
        data.push_back(static_cast<unsigned char>(0x30 + i)); // "0123456789:;<=>?@"
    }
    std::string firstBytes;
    for (int i = 0; i < 16; ++i) {
        char hex[8];
        // Only the first byte goes without a comma. The longest piece has six characters and fits
        // the buffer with its terminator.
        std::snprintf(hex, sizeof hex, "%s 0x%02x", i == 0 ? "" : ",", 0x30 + i);
        firstBytes += hex;
    }
    // Exactly 16 bytes: one line, no blank runs, one final line feed.
    EXPECT_EQ(hexdump(data.data(), 16, false), "000000" + firstBytes + " 0123456789:;<=>?\n");

    EXPECT_EQ(hexdump(data.data(), 17, false),
              "000000" + firstBytes + " 0123456789:;<=>?\n" + "000010 0x40" + blanks(15) + " @\n");
    // The full line ends in a comma because another byte follows; the last line has none.
    EXPECT_EQ(hexdump(data.data(), 17, true), "{\n " + firstBytes + ",\n  0x40" + blanks(15) + "\n};");
}

TEST(HexDump, NonPrintableBytesShowAsDotsAndHexIsLowerCase)
{
    // 0x20 and 0x7e are the ends of the printable range, and 0x7f just above it becomes a dot.
    const unsigned char data[] = {0x00, 0xab, 0x7f, 0x20, 0x7e};
    EXPECT_EQ(hexdump(data, 5, false), "000000 0x00, 0xab, 0x7f, 0x20, 0x7e" + blanks(11) + " ... ~\n");
}

/*
 * Checks the arithmetic beneath the shared memory: where rings lie, how mapped and physical
 * addresses convert, and how a block copy splits into bytes and words. The layout, converter and
 * plan tests only compute with numbers and pointers and never read through them, so they need
 * neither a device nor a region file. The last test moves real bytes between local arrays and
 * checks the content at each alignment.
 */
#include <cstdint>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "PhyVirtConverter.h"
#include "RawAccess.h"
#include "kxsharedmemory/ShmLayout.h"

using namespace kxsharedmemory;

namespace {

TEST(ShmLayout, RingsOfTheMessageLayerLieWhereTheMicroBlazeExpectsThem)
{
    const BufferSize cmd{1024, 500};
    const BufferSize ack{1024, 500};
    const BufferSize status{1024, 10000};
    // The three headers come first, then the three buffer areas. A header for 500 buffers takes
    // (500 + 4) * 4 = 0x7E0 bytes, so the status header starts at 0xFC0. Its 10004 words end at
    // 0xAC10, where the command buffers begin; the ack buffers follow 500 * 1024 = 0x7D000 bytes
    // later.
    const RingLayout layout = ringLayout(cmd, ack, status);
    EXPECT_EQ(layout.cmdHeader, 0x0u);
    EXPECT_EQ(layout.ackHeader, 0x7E0u);
    EXPECT_EQ(layout.statusHeader, 0xFC0u);
    EXPECT_EQ(layout.cmdBuffers, 0xAC10u);
    EXPECT_EQ(layout.ackBuffers, 0x87C10u);
    EXPECT_EQ(layout.statusBuffers, 0x104C10u);
    EXPECT_EQ(layout.end, 0xAC8C10u);

    // The address helpers step the same way.
    std::vector<unsigned char> region(64);
    unsigned char* base = region.data();
    EXPECT_EQ(helper::ringNextFreeAddr(base, 500), base + 0x7E0);
    // Three buffers of three bytes hold 9 bytes, yet the next area starts at 12, on a whole word;
    // 4 * 2 = 8 needs no padding.
    EXPECT_EQ(helper::bufferNextFreeAddr(base, BufferSize{3, 3}), base + 12);
    EXPECT_EQ(helper::bufferNextFreeAddr(base, BufferSize{4, 2}), base + 8);
}

TEST(ShmLayout, AreasAreRoundedUpToWholeWords)
{
    for (auto [in, out] : std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 0}, {1, 4}, {3, 4}, {4, 4}, {5, 8}}) {
        SCOPED_TRACE(in);
        EXPECT_EQ(helper::alignOffset(in), out);
    }
    // A ring of n buffers has a header of (n + 4) words.
    EXPECT_EQ(helper::ringHeaderLength(2), 24u);
    // No 32-bit overflow in the buffer area of large rings.
    EXPECT_EQ(helper::bufferAreaLength(BufferSize{0x10000, 0x10000}), 0x100000000u);
}

TEST(PhyVirtConverter, ConvertsAMappingFarAboveThePhysicalRegion)
{
    const std::uintptr_t phys = 0x3B000000u;
    if constexpr (sizeof(std::uintptr_t) == 8) {
        const auto* virt = reinterpret_cast<const void*>(std::uintptr_t{0x7f1234560000}); // an address, never read
        PhyVirtConverter converter(virt, phys);
        const auto* inside = static_cast<const unsigned char*>(virt) + 0xFFF000;
        // The offset carries over unchanged: 0x3B000000 + 0xFFF000 = 0x3BFFF000. The mapping's
        // address needs more than 32 bits, so a distance cut to 32 bits would not lead back to the
        // same pointer.
        EXPECT_EQ(converter.virtToPhyAddr(inside), 0x3BFFF000u);
        EXPECT_EQ(converter.phyToVirtAddr(0x3BFFF000u), inside);
    }
    // A mapping below the physical start (as on the target).
    const auto* low = reinterpret_cast<const void*>(std::uintptr_t{0x10000000}); // an address, never read
    PhyVirtConverter converter(low, phys);
    EXPECT_EQ(converter.virtToPhyAddr(static_cast<const unsigned char*>(low) + 16), phys + 16);
    EXPECT_EQ(converter.phyToVirtAddr(phys + 16), static_cast<const unsigned char*>(low) + 16);
}

TEST(RawAccess, BlockCopyUsesWordsOnlyWhereBothEndsAreAligned)
{
    struct Case
    {
        std::uintptr_t destination;
        std::uintptr_t source;
        std::size_t length;
        std::size_t leading, words, trailing;
    };
    // Leading bytes run up to the next word boundary or to the end of a shorter block. In the
    // first row 4 - 1 = 3 bytes lead and the other 9 give 2 words and 1 trailing byte; in the
    // fifth the boundary is 2 bytes away but the length allows 1.
    const std::vector<Case> cases = {
        {1, 5, 12, 3, 2, 1}, // both ≡ 1 mod 4: three single bytes, then words
        {0, 1, 12, 12, 0, 0}, // aligned differently: every byte singly
        {0, 0, 10, 0, 2, 2},
        {3, 7, 2, 1, 0, 1},
        {2, 2, 1, 1, 0, 0},
        {0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.destination) + "/" + std::to_string(c.source) + " length " +
                     std::to_string(c.length));
        const BlockCopyPlan plan = planBlockCopy(c.destination, c.source, c.length);
        EXPECT_EQ(plan.leadingBytes, c.leading);
        EXPECT_EQ(plan.words, c.words);
        EXPECT_EQ(plan.trailingBytes, c.trailing);
    }
}

TEST(RawAccess, CopiesBlocksOfEveryAlignmentExactly)
{
    RawAccess raw;
    alignas(4) unsigned char source[40];
    // Values 1 to 40, so a zero in a target is a byte that was not written.
    std::iota(std::begin(source), std::end(source), 1);
    for (int from = 0; from < 4; ++from) {
        for (int to = 0; to < 4; ++to) {
            for (int length : {0, 1, 3, 4, 5, 17}) {
                alignas(4) unsigned char target[40] = {};
                raw.writeBlock(target + to, source + from, length);
                // Looks at the whole target, so a write before `to` or past the end fails too. The
                // longest copy ends at 3 + 17 = 20 of the 40 bytes.
                for (int i = 0; i < 40; ++i) {
                    const bool copied = i >= to && i < to + length;
                    ASSERT_EQ(target[i], copied ? source[from + i - to] : 0)
                        << "from " << from << " to " << to << " length " << length << " byte " << i;
                }
                alignas(4) unsigned char back[40] = {};
                raw.readBlock(back + from, target + to, length);
                ASSERT_EQ(std::vector<unsigned char>(back + from, back + from + length),
                          std::vector<unsigned char>(source + from, source + from + length));
            }
        }
    }
    raw.writeBlock(source, source + 1, -5); // a negative length copies nothing
    // Had even one byte been copied, this would be 2.
    EXPECT_EQ(source[0], 1);

    alignas(4) unsigned char word[4] = {};
    raw.writeUInt(word, 0x04030201u);
    EXPECT_EQ(std::vector<unsigned char>(word, word + 4), (std::vector<unsigned char>{1, 2, 3, 4})) << "little-endian";
    EXPECT_EQ(raw.readUInt(word), 0x04030201u);
    raw.writeUChar(word + 1, 9);
    EXPECT_EQ(raw.readUChar(word + 1), 9);
}

} // namespace

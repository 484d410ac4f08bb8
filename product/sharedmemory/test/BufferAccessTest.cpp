#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BufferAccess.h"
#include "PhyVirtConverter.h"
#include "RawAccess.h"

using namespace kxsharedmemory;

namespace {

/// A ring of n buffers of 8 bytes in local memory, mapped at physical
/// 0x3B000000, header at offset 0 and buffers behind it.
class RingTest : public ::testing::Test
{
protected:
    static constexpr std::uintptr_t kPhys = 0x3B000000u;

    std::uint32_t word(std::size_t index) const { return region[index]; }
    unsigned char* bytes() { return reinterpret_cast<unsigned char*>(region.data()); } // the region's bytes
    unsigned char* buffers(std::uint32_t n) { return bytes() + helper::ringHeaderLength(n); }
    std::string slotText(std::uint32_t n, std::uint32_t slot, std::size_t length)
    {
        return std::string(reinterpret_cast<const char*>(buffers(n) + slot * 8), length); // buffer bytes as text
    }

    std::vector<std::uint32_t> region = std::vector<std::uint32_t>(64, 0xEEEEEEEEu);
    RawAccess raw;
    PhyVirtConverter converter{region.data(), kPhys};
};

TEST_F(RingTest, HeaderHoldsSizesAndThePhysicalAddressOfEveryBuffer)
{
    SendBufferAccess ring(raw, BufferSize{8, 3}, bytes(), buffers(3), converter);
    const std::uintptr_t buffersPhys = kPhys + helper::ringHeaderLength(3);
    EXPECT_EQ(word(0), 0u);
    EXPECT_EQ(word(1), 0u);
    EXPECT_EQ(word(2), 8u);
    EXPECT_EQ(word(3), 3u);
    EXPECT_EQ(word(4), buffersPhys);
    EXPECT_EQ(word(5), buffersPhys + 8);
    EXPECT_EQ(word(6), buffersPhys + 16);
    EXPECT_EQ(word(7), 0xEEEEEEEEu) << "the header is (n + 4) words long";
    EXPECT_EQ(ring.getPhyStartAddr(), kPhys);
    EXPECT_EQ(ring.getBufferSize(), 8u);
}

TEST_F(RingTest, ProducerOfTwoBuffersFollowsTheIndexConvention)
{
    SendBufferAccess ring(raw, BufferSize{8, 2}, bytes(), buffers(2), converter);
    struct Step
    {
        const char* what;
        std::uint32_t consumerReadIndex; // header word 1, written by the MicroBlaze
        bool sent;
        std::uint32_t writeIndexAfter;
    };
    const std::vector<Step> steps = {
        {"fresh ring, slot 0", 0, true, 1},
        {"slot 1", 0, true, 2},
        {"consumer not started: full", 0, false, 2},
        {"consumer read one: next is slot 0, followed by the read index: full", 1, false, 2},
        {"consumer read both: slot 0 again", 2, true, 1},
        {"slot 1 is the consumer's next: full", 2, false, 1},
    };
    int n = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        region[1] = step.consumerReadIndex;
        const std::string text = "cmd" + std::to_string(n++);
        EXPECT_EQ(ring.send(text.data(), static_cast<unsigned int>(text.size())), step.sent);
        EXPECT_EQ(word(0), step.writeIndexAfter);
        EXPECT_EQ(word(1), step.consumerReadIndex) << "the producer never writes the read index";
    }
    EXPECT_EQ(slotText(2, 0, 4), "cmd4");
    EXPECT_EQ(slotText(2, 1, 4), "cmd1");
}

TEST_F(RingTest, ProducerTakesSlotAddressesFromTheHeaderTable)
{
    SendBufferAccess ring(raw, BufferSize{8, 2}, bytes(), buffers(2), converter);
    // Point slot 0 at the second buffer: the data must follow the table.
    region[4] = region[5];
    ASSERT_TRUE(ring.send("abc", 3));
    EXPECT_EQ(slotText(2, 1, 3), "abc");
}

TEST_F(RingTest, ConsumerReadsFromItsOwnIndexAndPublishesIt)
{
    ReceiveBufferAccess ring(raw, BufferSize{8, 2}, bytes(), buffers(2), converter);
    std::memcpy(buffers(2), "slot0...", 8);
    std::memcpy(buffers(2) + 8, "slot1...", 8);
    char out[8];

    EXPECT_FALSE(ring.receive(out)) << "write index 0 equals the read index";
    region[0] = 2; // the producer wrote both
    region[1] = 77; // never read by the consumer
    ASSERT_TRUE(ring.receive(out));
    EXPECT_EQ(std::string(out, 8), "slot0...");
    EXPECT_EQ(word(1), 1u);
    ASSERT_TRUE(ring.receive(out));
    EXPECT_EQ(std::string(out, 8), "slot1...");
    EXPECT_EQ(ring.readIndex(), 2u);
    EXPECT_EQ(word(1), 2u);
    EXPECT_FALSE(ring.receive(out));

    // Read index n and write index 1: buffer 0 again.
    region[0] = 1;
    std::memcpy(buffers(2), "again...", 8);
    ASSERT_TRUE(ring.receive(out));
    EXPECT_EQ(std::string(out, 8), "again...");
    EXPECT_EQ(ring.readIndex(), 1u);
    EXPECT_EQ(word(1), 1u);
}

} // namespace

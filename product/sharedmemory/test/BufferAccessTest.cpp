/*
 * Checks both ends of the shared-memory ring, SendBufferAccess and ReceiveBufferAccess, against a
 * small region in local memory. Each test builds one end and plays the other side itself by
 * writing header words: word 0 is the write index, word 1 the read index, and the buffer addresses
 * start at word 4. It then looks at the return values, the indices, the buffer bytes and the
 * captured log. The later tests corrupt indices and address entries to pin down what is refused,
 * skipped or followed.
 */
#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Occurrences.h"

#include "BufferAccess.h"
#include "PhyVirtConverter.h"
#include "RawAccess.h"
#include "tarvel/system/test/LoggingFixture.h"

using namespace kxsharedmemory;
using kxsharedmemory::test::occurrences;
using tarvel::system::test::LoggingFixture;

namespace {

// Lower case and without "0x", to match the addresses in the expected log lines.
std::string hex(std::uint32_t value)
{
    std::ostringstream text;
    text << std::hex << value;
    return text.str();
}

/// RawAccess that counts the loads of each address and can change a word
/// right after it was loaded, as the other side may.
class WatchedRawAccess : public RawAccess
{
public:
    // The value is taken before the change, so the caller gets the old word and only a second load
    // would see the new one.
    std::uint32_t readUInt(const void* address) const override
    {
        const std::uint32_t value = RawAccess::readUInt(address);
        ++loads[address];
        if (address == changeAfterLoad) {
            const_cast<std::uint32_t*>(static_cast<const std::uint32_t*>(address))[0] = changeTo; // the peer's store
        }
        return value;
    }

    mutable std::map<const void*, int> loads;
    const void* changeAfterLoad = nullptr;
    std::uint32_t changeTo = 0;
};

/// A ring of n buffers of 8 bytes in local memory, mapped at physical
/// 0x3B000000, header at offset 0 and buffers behind it.
class RingTest : public ::testing::Test
{
protected:
    // Only a number for the converter and the address table; the tests reach the memory through
    // the local region.
    static constexpr std::uintptr_t kPhys = 0x3B000000u;

    std::uint32_t word(std::size_t index) const { return region[index]; }
    unsigned char* bytes() { return reinterpret_cast<unsigned char*>(region.data()); } // the region's bytes
    unsigned char* buffers(std::uint32_t n) { return bytes() + helper::ringHeaderLength(n); }
    std::string slotText(std::uint32_t n, std::uint32_t slot, std::size_t length)
    {
        return std::string(reinterpret_cast<const char*>(buffers(n) + slot * 8), length); // buffer bytes as text
    }

    // 64 words, 256 bytes. The 0xEE filling makes untouched memory recognisable. Declared before
    // the converter, which is initialised with its data pointer.
    std::vector<std::uint32_t> region = std::vector<std::uint32_t>(64, 0xEEEEEEEEu);
    RawAccess raw;
    PhyVirtConverter converter{region.data(), kPhys};
};

TEST_F(RingTest, HeaderHoldsSizesAndThePhysicalAddressOfEveryBuffer)
{
    SendBufferAccess ring(raw, BufferSize{8, 3}, bytes(), buffers(3), converter);
    // Table entries hold physical addresses, 8 bytes apart for buffers of 8 bytes.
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

// Index 0 belongs to a fresh ring; afterwards the write index runs 1, 2, 1 and so on, and both 0
// and 2 lead to slot 0. With write index 2 and read index 1 the ring counts as full although slot
// 0 was read: sending would make both indices 1, and equal indices mean empty to the consumer.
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
    // Counts refused sends as well, so the number in a text is the position of its step in the
    // table.
    int n = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        region[1] = step.consumerReadIndex;
        const std::string text = "cmd" + std::to_string(n++);
        EXPECT_EQ(ring.send(text.data(), static_cast<unsigned int>(text.size())), step.sent);
        EXPECT_EQ(word(0), step.writeIndexAfter);
        EXPECT_EQ(word(1), step.consumerReadIndex) << "the producer never writes the read index";
    }
    // Step 4 replaced "cmd0" in slot 0. The refused step 5 was headed for slot 1, so "cmd1" still
    // standing there shows that a refused send writes no bytes.
    EXPECT_EQ(slotText(2, 0, 4), "cmd4");
    EXPECT_EQ(slotText(2, 1, 4), "cmd1");
}

TEST_F(RingTest, ProducerWritesOnlyWhereItsTableSaysAndRefusesAnyOtherEntry)
{
    LoggingFixture logs;
    SendBufferAccess ring(raw, BufferSize{8, 2}, bytes(), buffers(2), converter, "cmd");
    // Word 4 is the table entry of buffer 0, the one the first send uses.
    const std::uint32_t sound = region[4];
    // Inside the region, room for a whole buffer, but not the address written:
    // the MicroBlaze may not move buffers.
    region[4] = region[5];
    EXPECT_FALSE(ring.send("abc", 3));
    EXPECT_FALSE(ring.send("abc", 3));
    EXPECT_EQ(word(0), 0u) << "nothing published";
    // The changed entry points at buffer 1, so a send that trusted the table would have left its
    // bytes there.
    EXPECT_EQ(slotText(2, 1, 3), std::string(3, '\xEE')) << "nothing written";
    // One line for two refused sends: the repeated fault is not logged again.
    EXPECT_EQ(occurrences(logs.output(), "(1min) cmd ring: address entry of buffer 0 is 0x" + hex(region[5]) +
                                             ", not 0x" + hex(sound) + " as written at start-up: command not sent"),
              1)
        << logs.output();

    // The refused sends did not move the write index, so the next one still goes to slot 0.
    region[4] = sound;
    ASSERT_TRUE(ring.send("abc", 3));
    EXPECT_EQ(slotText(2, 0, 3), "abc");
    EXPECT_NE(logs.output().find("cmd ring: address entries are sound again"), std::string::npos);

    // A read index outside the ring says nothing about which buffers are
    // free.
    region[1] = 3;
    // With 2 buffers the indices run from 0 to 2, so 3 is the first value outside.
    EXPECT_FALSE(ring.send("def", 3));
    EXPECT_EQ(word(0), 1u);
    EXPECT_NE(logs.output().find("(1min) cmd ring: read index 3 lies outside the ring of 2 buffers: command not sent"),
              std::string::npos);
}

TEST_F(RingTest, ConsumerReadsFromItsOwnIndexAndPublishesIt)
{
    ReceiveBufferAccess ring(raw, BufferSize{8, 2}, bytes(), buffers(2), converter);
    std::memcpy(buffers(2), "slot0...", 8);
    std::memcpy(buffers(2) + 8, "slot1...", 8);
    char out[8];

    EXPECT_FALSE(ring.receive(out)) << "write index 0 equals the read index";
    region[0] = 2; // the producer wrote both
    // 77 would be outside the ring; the consumer goes by its own read index and overwrites this
    // word with 1 after the first buffer.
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
    // Read index 2 leads to slot 0, and the index after it is 1, not 3.
    ASSERT_TRUE(ring.receive(out));
    EXPECT_EQ(std::string(out, 8), "again...");
    EXPECT_EQ(ring.readIndex(), 1u);
    EXPECT_EQ(word(1), 1u);
}

/// A consumer of 4 buffers of 8 bytes, each holding its name.
class ConsumerTest : public RingTest
{
protected:
    // The ring member is already built at this point, so its header is in place and only the
    // buffers behind it are filled. Each name is exactly 8 characters, such as "slot2...", and
    // fills its buffer.
    ConsumerTest()
    {
        for (std::uint32_t slot = 0; slot < 4; ++slot) {
            const std::string name = "slot" + std::to_string(slot) + "...";
            std::memcpy(buffers(4) + 8 * slot, name.data(), 8);
        }
    }

    /// Every buffer the ring hands out now.
    std::vector<std::string> drain()
    {
        std::vector<std::string> out;
        char buffer[8];
        // Ends at the first refusal, whether the ring is empty or its write index is unusable.
        while (ring.receive(buffer)) {
            out.emplace_back(buffer, 8);
        }
        return out;
    }

    // Declared before the ring, so it exists while the ring is built and outlives it.
    LoggingFixture logs;
    ReceiveBufferAccess ring{raw, BufferSize{8, 4}, bytes(), buffers(4), converter, "status"};
};

using Texts = std::vector<std::string>;

// With 4 buffers the valid indices are 0 to 4, so 5 is the smallest corrupt one. The read index
// stays at 1 throughout, which is why write index 3 then delivers exactly slots 1 and 2.
TEST_F(ConsumerTest, WriteIndexOutsideTheRingDeliversNothingUntilItIsBackOncePerEpisode)
{
    region[0] = 1;
    EXPECT_EQ(drain(), Texts{"slot0..."});
    // The index is never valid between these three values, so they form one episode and only the
    // first 5 is logged.
    for (const std::uint32_t corrupt : {5u, 0xFFFFFFFFu, 5u}) {
        region[0] = corrupt;
        EXPECT_TRUE(drain().empty());
        EXPECT_EQ(ring.readIndex(), 1u);
    }
    region[0] = 3;
    EXPECT_EQ(drain(), (Texts{"slot1...", "slot2..."}));
    const std::string output = logs.output();
    EXPECT_EQ(occurrences(output, "(1min) status ring: write index 5 lies outside the ring of 4 buffers: nothing is "
                                  "read from it until it is back"),
              1)
        << output;
    EXPECT_EQ(occurrences(output, "lies outside"), 1) << "one line per episode";
    EXPECT_EQ(occurrences(output, "status ring: write index 3 is inside the ring again"), 1) << output;
}

// In the third case the write index goes from 3 to 2 while the read index is 1. That still looks
// like one unread buffer; only a comparison with the last write index seen gives the restart away.
TEST_F(ConsumerTest, WriteIndexThatWentBackIsARestartTheReadIndexFollows)
{
    struct Case
    {
        const char* what;
        std::uint32_t seen;     // write index of the first look
        std::uint32_t back;     // the one that went back
        Texts before;           // delivered before it went back
    };
    const std::vector<Case> cases = {
        {"back to 0 after reads", 2, 0, {"slot0...", "slot1..."}},
        {"back to 0 from n", 4, 0, {"slot0...", "slot1...", "slot2...", "slot3..."}},
        {"behind buffers seen but not read", 3, 2, {"slot0..."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        logs.reset();
        // A new consumer on the same region starts at index 0 again, while the buffers keep their
        // names.
        ReceiveBufferAccess fresh(raw, BufferSize{8, 4}, bytes(), buffers(4), converter, "ack");
        char buffer[8];
        region[0] = c.seen;
        Texts delivered;
        // Stops after the expected number of buffers, so the third case leaves two that were seen
        // but not read.
        while (delivered.size() < c.before.size() && fresh.receive(buffer)) {
            delivered.emplace_back(buffer, 8);
        }
        EXPECT_EQ(delivered, c.before);
        region[0] = c.back;
        // The call that notices the restart delivers nothing; it only moves the read index, so the
        // next call finds equal indices.
        EXPECT_FALSE(fresh.receive(buffer));
        EXPECT_EQ(fresh.readIndex(), c.back) << "the read index follows";
        EXPECT_EQ(word(1), c.back) << "and is published";
        EXPECT_FALSE(fresh.receive(buffer)) << "nothing stale again";
        EXPECT_NE(logs.output().find("(1min) ack ring: write index went back to " + std::to_string(c.back)),
                  std::string::npos)
            << logs.output();
        // The restarted side's next buffer.
        region[0] = c.back + 1;
        // After going back to 2, write index 3 delivers slot 2: reading continues from where the
        // producer restarted.
        ASSERT_TRUE(fresh.receive(buffer));
        EXPECT_EQ(std::string(buffer, 8), "slot" + std::to_string(c.back) + "...");
    }
}

// An address entry is compared with the one written at start-up, not merely checked against the
// region. The entry at buffer 1 plus 4 shows why: its 8 bytes lie wholly inside the region but run
// into buffer 2.
TEST_F(ConsumerTest, BufferWhoseAddressEntryIsNotTheOneWrittenIsSkippedAndTheRingGoesOn)
{
    // 0x3B000000 plus 64 words of 4 bytes gives 0x3B000100, the first address behind the region.
    const auto regionEnd = static_cast<std::uint32_t>(kPhys + region.size() * 4);
    struct Case
    {
        const char* what;
        std::uint32_t entry;
    };
    const std::uint32_t buffer1 = region[5];
    for (const Case& c : {Case{"behind the region", regionEnd}, Case{"at its last byte", regionEnd - 1},
                          Case{"overlapping the next buffer", buffer1 + 4}, Case{"below the region", 0x1000}}) {
        SCOPED_TRACE(c.what);
        logs.reset();
        ReceiveBufferAccess fresh(raw, BufferSize{8, 4}, bytes(), buffers(4), converter, "status");
        // Changed after construction, because the constructor writes the table.
        region[5] = c.entry;
        region[0] = 3;
        Texts got;
        char buffer[8];
        // The loop stops at the first false, so getting "slot2..." shows that one call passes the
        // bad buffer and returns the next sound one.
        while (fresh.receive(buffer)) {
            got.emplace_back(buffer, 8);
        }
        EXPECT_EQ(got, (Texts{"slot0...", "slot2..."}));
        EXPECT_EQ(fresh.readIndex(), 3u) << "the skipped buffer is passed";
        EXPECT_EQ(word(1), 3u);
        EXPECT_EQ(occurrences(logs.output(), "(1min) status ring: address entry of buffer 1 is 0x" + hex(c.entry) +
                                                 ", not 0x" + hex(buffer1) +
                                                 " as written at start-up: buffer skipped"),
                  1)
            << logs.output();
    }
}

// Guards against checking one load of the entry and copying through a second: the peer could
// change the word between the two.
TEST_F(ConsumerTest, AddressEntryIsLoadedOnceAndThatCopyIsUsed)
{
    WatchedRawAccess watched;
    ReceiveBufferAccess checked(watched, BufferSize{8, 4}, bytes(), buffers(4), converter, "ack");
    // The other side changes the entry right after this side loaded it.
    watched.changeAfterLoad = &region[4];
    // A second load would find 0, which is not the address written at start-up, and the buffer
    // would be skipped.
    watched.changeTo = 0;
    region[0] = 1;
    char buffer[8];
    ASSERT_TRUE(checked.receive(buffer));
    EXPECT_EQ(std::string(buffer, 8), "slot0...");
    // The count covers the constructor too, so the only load of this entry is the one made by
    // receive.
    EXPECT_EQ(watched.loads[&region[4]], 1);
}

} // namespace

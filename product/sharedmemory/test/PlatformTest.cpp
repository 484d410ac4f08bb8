/*
 * Checks the platform's ring layout, resource table, reset sequence and command limits inside a
 * simulated region. The platform writes through its mapping, and a peer object reads the same
 * region file, so the expectations cover what the other side would see. Line pulses and releases
 * go into an event log, where a reset pulse also carries the status word at that moment; this is
 * how the tests prove the order of memory writes and pulses.
 */
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RecordingCreator.h"
#include "ErrorOf.h"
#include "SimRoot.h"
#include "kxsharedmemory/IPlatform.h"
#include "kxsharedmemory/SharedMemoryFactory.h"

using namespace kxsharedmemory;
using kxsharedmemory::test::EventLog;
using kxsharedmemory::test::RecordingCreator;
using kxsharedmemory::test::bytes;
using kxsharedmemory::test::SimRoot;
using kxsharedmemory::test::errorOf;
using Events = std::vector<std::string>;

namespace {

// Offset of the resource table: the ready word, then at +4, +8 and +12 the physical addresses of
// the cmd, ack and status ring headers.
constexpr std::uint64_t kTable = 0xFFF000;

/// The platform in a sandbox, watched through the peer's own mapping of the
/// region file.
class PlatformTest : public ::testing::Test
{
protected:
    std::unique_ptr<IPlatform> makePlatform() { return creator.createPlatform(); }

    /// Rings of n = 2 buffers of 16 bytes at the start of the region.
    static void createRings(IPlatform& platform, bool cmd, bool ack, bool status)
    {
        // A header here takes 16 bytes plus 4 per buffer, 24 in all, which fits the 0x40 spacing;
        // the two 16-byte buffers of a ring fit the 0x100 spacing.
        auto* base = static_cast<unsigned char*>(platform.getVirtShmStartAddress());
        const BufferSize size{16, 2};
        if (cmd) {
            platform.createCmdBufferAccess(size, base, base + 0x100);
        }
        if (ack) {
            platform.createAckBufferAccess(size, base + 0x40, base + 0x200);
        }
        if (status) {
            platform.createStatusBufferAccess(size, base + 0x80, base + 0x300);
        }
    }

    // Order matters: the peer is made from root, and the creator's callback uses the peer when an
    // event is logged, so both have to be built before the creator and destroyed after it.
    SimRoot root;
    std::unique_ptr<kxmbsim::MicroBlazeRings> peer = root.makePeer();
    EventLog log;
    RecordingCreator creator{log, [this] { return peer->word(kTable); }};
};

TEST_F(PlatformTest, ManagerLaysOutTheMessageLayerRingsInTheRegionFile)
{
    auto shm = SharedMemoryFactory().create();
    const BufferSize cmd{1024, 500}, ack{1024, 500}, status{1024, 10000};
    shm->initPlatform(cmd, ack, status);

    struct Ring
    {
        const char* name;
        std::uint64_t header;
        std::uint64_t buffers;
        std::uint32_t n;
    };
    // The headers come first, then the buffers. A 500-buffer header takes 16 + 4 * 500 = 0x7E0
    // bytes, which gives the starts 0x7E0 and 0xFC0. The status header takes 40,016 bytes and ends
    // at 0xAC10, where the cmd buffers begin; 500 * 1024 = 0x7D000 further on come the ack
    // buffers, at 0x87C10.
    for (const Ring& ring : {Ring{"cmd", 0x0, 0xAC10, 500}, Ring{"ack", 0x7E0, 0x87C10, 500},
                             Ring{"status", 0xFC0, 0x104C10, 10000}}) {
        SCOPED_TRACE(ring.name);
        EXPECT_EQ(peer->word(ring.header + 0), 0u);
        EXPECT_EQ(peer->word(ring.header + 4), 0u);
        EXPECT_EQ(peer->word(ring.header + 8), 1024u);
        EXPECT_EQ(peer->word(ring.header + 12), ring.n);
        EXPECT_EQ(peer->word(ring.header + 16), 0x3B000000u + ring.buffers);
        // The last address entry, for cmd 0x3B000000 + 0xAC10 + 1024 * 499 = 0x3B087810.
        EXPECT_EQ(peer->word(ring.header + 16 + 4 * (ring.n - 1)), 0x3B000000u + ring.buffers + 1024 * (ring.n - 1));
    }
    // This offset is 0xAC10, the first word of the first cmd buffer, still zero because no command
    // was sent.
    EXPECT_EQ(peer->word(0xFC0 + 16 + 4 * 10000), 0u) << "nothing behind the last header";

    EXPECT_EQ(peer->word(kTable + 0), 1u) << "ready";
    EXPECT_EQ(peer->word(kTable + 4), 0x3B000000u);
    EXPECT_EQ(peer->word(kTable + 8), 0x3B0007E0u);
    EXPECT_EQ(peer->word(kTable + 12), 0x3B000FC0u);

    // The peer finds the rings through the table alone.
    peer->attach();
    EXPECT_EQ(peer->ackRing().header, 0x7E0u);
}

TEST_F(PlatformTest, ConstructionConfiguresBothLinesLowAndDestructionResetsBeforeReleasingThem)
{
    {
        auto platform = makePlatform();
        EXPECT_EQ(log.events(), (Events{"configure irq 993", "configure reset 994"}));
        EXPECT_FALSE(platform->isReady());
        createRings(*platform, true, true, true);
        platform->setReady();
        log.clear();
    }
    // Status 0 in the pulse entry shows that the ready word, 1 after setReady(), was cleared
    // before the reset pulse. The pulse needs the lines, so their release comes later.
    EXPECT_EQ(log.events(), (Events{"reset pulse, status 0", "lines released", "device closed"}));
    EXPECT_EQ(peer->word(kTable), 0u);
}

TEST_F(PlatformTest, SetReadyResetsTheLinkThenMarksItReady)
{
    auto platform = makePlatform();
    createRings(*platform, true, true, true);
    peer->setWord(kTable, 7); // whatever an earlier run left
    log.clear();
    platform->setReady();
    // The leftover 7 already reads 0 at the pulse, and 1 appears afterwards, so the peer never
    // comes out of reset to a stale ready word.
    EXPECT_EQ(log.events(), (Events{"reset pulse, status 0"}));
    EXPECT_EQ(peer->word(kTable), 1u);
    EXPECT_TRUE(platform->isReady());
}

TEST_F(PlatformTest, SetReadyWithAMissingRingNamesItAndChangesNothing)
{
    struct Case
    {
        bool cmd, ack, status;
        std::string expected;
    };
    for (const Case& c : {Case{false, true, true, "cmd buffer is not created"},
                          Case{true, false, true, "ack buffer is not created"},
                          Case{true, true, false, "status buffer is not created"}}) {
        SCOPED_TRACE(c.expected);
        auto platform = makePlatform();
        createRings(*platform, c.cmd, c.ack, c.status);
        // Set after construction as a marker: if it is still 7 after the refused call, the table's
        // first word was not touched.
        peer->setWord(kTable, 7);
        // Drops the construction events and, from the second case on, those of the previous
        // platform's destruction.
        log.clear();
        EXPECT_EQ(errorOf([&] { platform->setReady(); }), c.expected);
        EXPECT_FALSE(platform->isReady());
        EXPECT_EQ(peer->word(kTable), 7u);
        EXPECT_TRUE(log.events().empty());
    }
}

TEST_F(PlatformTest, CommandOfExactlyOneBufferIsSentOneByteMoreIsRefused)
{
    auto platform = makePlatform();
    EXPECT_EQ(errorOf([&] { platform->sendCmd("x", 1); }), "cmd buffer is not created");
    createRings(*platform, true, true, true);
    const std::string full(16, 'a');
    // All 16 bytes are text, so a command needs no closing zero to be accepted.
    EXPECT_TRUE(platform->sendCmd(full.data(), 16));
    // The first word of the cmd header goes from 0 to 1 with the sent command, and staying at 1
    // later shows that the refused one did not advance the ring.
    EXPECT_EQ(peer->word(0), 1u);
    const std::string tooLong(17, 'b');
    EXPECT_EQ(errorOf([&] { platform->sendCmd(tooLong.data(), 17); }),
              "Cmd length (17) is bigger than buffer size (16)");
    EXPECT_EQ(peer->word(0), 1u) << "nothing written";
    EXPECT_TRUE(platform->notify());
    EXPECT_EQ(log.count("irq pulse"), 1);
}

TEST_F(PlatformTest, ResourceTableListsOnlyTheRingsThatExist)
{
    auto platform = makePlatform();
    createRings(*platform, true, false, true);
    platform->fillRscPhyAddr();
    EXPECT_EQ(peer->word(kTable + 4), 0x3B000000u);
    // A missing ring leaves a zero entry in its own place; the status address does not move up.
    EXPECT_EQ(peer->word(kTable + 8), 0u);
    EXPECT_EQ(peer->word(kTable + 12), 0x3B000080u);
    // Receiving without a ring returns false, whereas sendCmd without one reports an error.
    EXPECT_FALSE(platform->receiveAck(nullptr)) << "no ack ring";
}

} // namespace

// The MicroBlaze's side of the rings against the Linux side's manager in a
// sandbox: found through the resource table whatever the sizes, never
// overwriting, noticing a new layout.

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SimRoot.h"
#include "kx/testing/Wait.h"
#include "kxmbsim/MicroBlazeRings.h"
#include "kxsharedmemory/SharedMemoryFactory.h"
#include "tarvel/system/Exception.h"

using namespace kxmbsim;
using kx::testing::waitUntil;
using kxsharedmemory::BufferSize;
using kxsharedmemory::ReceivedBuffer;
using kxsharedmemory::test::bytes;
using kxsharedmemory::test::SimRoot;

namespace {

constexpr std::uint64_t kTable = 0xFFF000;

std::string errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const tarvel::system::Exception& e) {
        return tarvel::system::extractErrorMessage(e);
    }
    return "no error";
}

class MicroBlazeRingsTest : public ::testing::Test
{
protected:
    void start(BufferSize cmd, BufferSize ack, BufferSize status)
    {
        shm->attachReceiveAckCallback([this](ReceivedBuffer buffer) {
            std::lock_guard lock(mutex);
            acks.emplace_back(reinterpret_cast<const char*>(buffer.data())); // zeros behind the text
        });
        shm->initPlatform(cmd, ack, status);
    }

    std::vector<std::string> received()
    {
        std::lock_guard lock(mutex);
        return acks;
    }

    SimRoot root;
    std::unique_ptr<MicroBlazeRings> peer = root.makePeer();
    std::mutex mutex;
    std::vector<std::string> acks;
    std::unique_ptr<kxsharedmemory::ISharedMemory> shm = kxsharedmemory::SharedMemoryFactory().create();
};

TEST_F(MicroBlazeRingsTest, FindsSizesAndBuffersInTheHeadersWhateverTheLayout)
{
    start({64, 3}, {128, 5}, {32, 7});
    peer->attach();
    struct Expected
    {
        const char* name;
        const RingInfo& ring;
        std::uint32_t size;
        std::uint32_t count;
    };
    for (const Expected& e : {Expected{"cmd", peer->cmdRing(), 64, 3}, Expected{"ack", peer->ackRing(), 128, 5},
                              Expected{"status", peer->statusRing(), 32, 7}}) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.ring.bufferSize, e.size);
        EXPECT_EQ(e.ring.count, e.count);
        ASSERT_EQ(e.ring.buffers.size(), e.count);
        for (std::size_t i = 1; i < e.count; ++i) {
            EXPECT_EQ(e.ring.buffers[i] - e.ring.buffers[i - 1], e.size);
        }
    }
    // Commands of the Linux side's length arrive whole, zeros behind them.
    ASSERT_TRUE(shm->sendCmd("hello", 5));
    const auto command = peer->takeCommand();
    ASSERT_TRUE(command);
    ASSERT_EQ(command->size(), 64u);
    EXPECT_EQ(std::string(command->begin(), command->begin() + 5), "hello");
    EXPECT_FALSE(peer->takeCommand());
}

// A ring of n = 2: before the reader moved, both buffers can be written;
// once it did, at most n - 1 are unread, and a full ring is never written.
TEST_F(MicroBlazeRingsTest, FullRingIsRefusedAndNothingUnreadIsOverwritten)
{
    start({64, 2}, {64, 2}, {64, 2});
    peer->attach();
    // The Linux side does not read yet.
    ASSERT_TRUE(peer->produceAck(bytes("a1")));
    ASSERT_TRUE(peer->produceAck(bytes("a2")));
    EXPECT_FALSE(peer->ackHasRoom());
    EXPECT_FALSE(peer->produceAck(bytes("a3")));
    EXPECT_EQ(peer->ackWriteIndex(), 2u);

    shm->startReceiving();
    peer->interrupt();
    ASSERT_TRUE(waitUntil([&] { return received().size() == 2; }));
    EXPECT_TRUE(peer->acksConsumed());
    // Write index n, read index n: buffer 0 is next.
    ASSERT_TRUE(peer->produceAck(bytes("b1")));
    EXPECT_EQ(peer->ackWriteIndex(), 1u);
    // Buffer 1 would make the write index equal the read index (2): full.
    EXPECT_FALSE(peer->produceAck(bytes("b2")));
    peer->interrupt();
    ASSERT_TRUE(waitUntil([&] { return received().size() == 3; }));
    ASSERT_TRUE(peer->produceAck(bytes("b2")));
    peer->interrupt();
    ASSERT_TRUE(waitUntil([&] { return received().size() == 4; }));
    EXPECT_EQ(received(), (std::vector<std::string>{"a1", "a2", "b1", "b2"}));
    shm->stopReceiving();
}

TEST_F(MicroBlazeRingsTest, NoticesANewLayoutAndAttachesFreshOrResumes)
{
    start({64, 4}, {64, 4}, {64, 4});
    peer->attach();
    EXPECT_FALSE(peer->headersRewritten());
    ASSERT_TRUE(shm->sendCmd("x", 1));
    ASSERT_TRUE(peer->takeCommand());
    ASSERT_TRUE(peer->produceStatus(bytes("s")));
    EXPECT_FALSE(peer->headersRewritten());

    // Resuming keeps this side's indexes from its own header words.
    peer->detach();
    peer->attach(AttachMode::Resume);
    EXPECT_EQ(peer->cmdReadIndex(), 1u);
    EXPECT_EQ(peer->statusWriteIndex(), 1u);

    // The Linux side lays the rings out again (same sizes): the indexes it
    // wrote 0 give it away.
    shm->initPlatform({64, 4}, {64, 4}, {64, 4});
    EXPECT_TRUE(peer->headersRewritten());
    peer->attach(AttachMode::Fresh);
    EXPECT_EQ(peer->cmdReadIndex(), 0u);
    EXPECT_EQ(peer->statusWriteIndex(), 0u);
    EXPECT_FALSE(peer->headersRewritten());

    // Other sizes change the table and the headers.
    shm->initPlatform({64, 4}, {128, 6}, {64, 4});
    EXPECT_TRUE(peer->headersRewritten());
}

TEST_F(MicroBlazeRingsTest, ResourceTablePointingOutsideTheRegionIsRefused)
{
    start({64, 2}, {64, 2}, {64, 2});
    struct Case
    {
        std::uint64_t word;
        std::uint32_t value;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {kTable + 8, 0x2B000000u, "Address 0x2b000000 (16 bytes) lies outside the region"},
        {kTable + 12, 0x3BFFFFF8u, "Address 0x3bfffff8 (16 bytes) lies outside the region"},
        {kTable + 4, 0x3B000002u, "Ring header at region offset 2 is not 4-byte aligned"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        shm->initPlatform({64, 2}, {64, 2}, {64, 2});
        peer->setWord(c.word, c.value);
        EXPECT_EQ(errorOf([&] { peer->attach(); }), c.expected);
        EXPECT_FALSE(peer->attached());
        EXPECT_EQ(errorOf([&] { peer->takeCommand(); }), "peekCommand: the rings are not attached");
    }
    shm->initPlatform({64, 2}, {64, 2}, {64, 2});
    const auto ackHeader = peer->word(kTable + 8) - 0x3B000000u;
    peer->setWord(ackHeader + 12, 0);
    EXPECT_EQ(errorOf([&] { peer->attach(); }),
              "Ring at region offset " + std::to_string(ackHeader) + " has 0 buffers of 64 bytes");
}

TEST(MicroBlazeRingsAlone, InterruptWithoutALinuxSideIsUnheardAndBadPathsAreRefused)
{
    SimRoot root;
    auto peer = root.makePeer();
    EXPECT_FALSE(peer->interrupt()) << "nobody bound the socket";
    EXPECT_FALSE(peer->linkReady());

    const std::string tooLong = "/tmp/" + std::string(103, 'x');
    EXPECT_EQ(errorOf([&] { MicroBlazeRings(root.layout().regionFile, tooLong); }),
              "Interrupt socket path '" + tooLong + "' must hold 1 to 107 characters");

    std::filesystem::resize_file(root.layout().regionFile, 4096);
    EXPECT_EQ(errorOf([&] { root.makePeer(); }),
              "The region file " + root.layout().regionFile + " holds 4096 of 16777216 bytes");
}

} // namespace

/*
 * Checks the simulated device access, in which a region file stands for the device memory and each
 * datagram on a Unix socket for one interrupt. The object made by makeUio owns the socket and
 * waits on it; peers made from the same SimRoot send to it. The tests cover waiting, the life of
 * the socket file and the refusals at creation. The two PlatformCreator tests do without the
 * fixture, because they need an environment in which no interrupt socket is set.
 */
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <cstring>
#include <string>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "ErrorOf.h"
#include "SimRoot.h"
#include "SysAccess.h"
#include "kxsharedmemory/PlatformCreator.h"

using namespace kxsharedmemory;
using namespace std::chrono_literals;
using kxsharedmemory::test::SimRoot;
using kxsharedmemory::test::errorOf;

namespace {

/// Leaves a socket file behind as a crashed process would.
void leaveStaleSocket(const std::string& path)
{
    // Binding creates the file and closing the descriptor does not remove it, so a path without a
    // listener remains. The address starts zeroed and one byte less than its size is copied, which
    // keeps the path terminated.
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0); // sockaddr API
    ::close(fd);
}

class SimUioTest : public ::testing::Test
{
protected:
    // The environment is read on each call, so a test can change the socket path or the region
    // file after the fixture is set up and before it calls this.
    std::unique_ptr<IUio> makeUio() const { return PlatformCreator(kDefaultShmDevice).createUio(); }

    SimRoot root;
};

TEST_F(SimUioTest, InterruptEnableWritesNeverReachTheRegionFile)
{
    auto peer = root.makePeer();
    // A UIO interrupt is enabled by writing a word to the device. On a regular file the same write
    // would land in the content, at offset 0 for a fresh descriptor, so this value would be
    // overwritten.
    peer->setWord(0, 0xAAAAAAAAu); // where the command ring's write index lies
    auto uio = makeUio();           // enables the interrupt
    peer->interrupt();
    EXPECT_TRUE(uio->waitForNotify(5000)); // acknowledges and enables again
    // Sent ahead of the wait: the datagram stays queued in the socket, and without it the blocking
    // call would never return.
    peer->interrupt();
    uio->waitForNotifyBlocked(); // enable, read, enable
    EXPECT_EQ(peer->word(0), 0xAAAAAAAAu);
}

TEST_F(SimUioTest, WaitEndsAfterItsTimeOutWithoutTakingAnInterrupt)
{
    auto uio = makeUio();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(uio->waitForNotify(1000));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, 950ms);
    EXPECT_LT(elapsed, 5s);

    // One datagram is one interrupt, taken by exactly one wait.
    root.makePeer()->interrupt();
    EXPECT_TRUE(uio->waitForNotify(5000));
    // False because the wait before it has used up the only datagram.
    EXPECT_FALSE(uio->waitForNotify(10));
}

TEST_F(SimUioTest, DatagramOfAnotherSizeFailsTheInterruptRead)
{
    auto uio = makeUio();
    root.makePeer()->sendDatagram(std::vector<std::uint8_t>{1, 2});
    EXPECT_EQ(errorOf([&] { uio->waitForNotify(5000); }), "Failed to read Interrupt: Input/output error");
    // The failed read has consumed the odd datagram; otherwise this wait would meet it again and
    // fail too.
    root.makePeer()->interrupt();
    EXPECT_TRUE(uio->waitForNotify(5000)) << "the channel works on";
}

TEST_F(SimUioTest, SocketFileIsReplacedWhenStaleRefusedWhenLiveAndRemovedAtTheEnd)
{
    const std::string socket = root.layout().irqSocket;
    {
        leaveStaleSocket(socket);
        auto uio = makeUio();
        EXPECT_EQ(errorOf([&] { makeUio(); }), "Interrupt socket '" + socket + "' is in use by another process");
        // The refused second object must not have taken over or removed the socket of the first,
        // so an interrupt still has to arrive.
        root.makePeer()->interrupt();
        EXPECT_TRUE(uio->waitForNotify(5000));
    }
    EXPECT_FALSE(std::filesystem::exists(socket));

    // The sandbox takes paths relative to its root, so the prefix is cut off the full socket path.
    root.sandbox().writeFile(socket.substr(root.sandbox().path().size()), "not a socket");
    EXPECT_EQ(errorOf([&] { makeUio(); }), "Interrupt socket path '" + socket + "' is taken by something else");
    EXPECT_TRUE(std::filesystem::exists(socket)) << "nothing but a socket is removed";
}

TEST_F(SimUioTest, SocketPathLongerThanASocketAddressIsRefused)
{
    // On Linux the address holds 108 bytes including the terminating zero, so 107 characters are
    // the most that fit.
    const std::string tooLong = "/tmp/" + std::string(103, 'x'); // 108 characters
    ::setenv(kSimIrqEnv, tooLong.c_str(), 1);
    EXPECT_EQ(errorOf([&] { makeUio(); }), "Interrupt socket path '" + tooLong + "' must hold 1 to 107 characters");
}

TEST_F(SimUioTest, MissingOrShortRegionFileIsReportedBeforeAnythingIsMapped)
{
    // The size has to be checked up front: mapping a file that is too short succeeds, and only a
    // later access beyond its end kills the process with SIGBUS.
    std::filesystem::resize_file(root.layout().regionFile, 4096);
    EXPECT_EQ(errorOf([&] { makeUio(); }),
              "Failed to mmap SHM-Device: the region file holds 4096 of 16777216 bytes");
    std::filesystem::remove(root.layout().regionFile);
    EXPECT_EQ(errorOf([&] { makeUio(); }), "failed to open device: No such file or directory");
}

TEST(PlatformCreator, RefusesTheRealDeviceAccessUnderARootPrefix)
{
    kx::testing::SandboxRoot sandbox;
    // With a socket path in the environment the simulation would be chosen and the refusal could
    // not occur, so the test stops here and names the cause.
    const char* previous = std::getenv(kSimIrqEnv);
    ASSERT_EQ(previous, nullptr) << "the test environment sets " << kSimIrqEnv;
    EXPECT_EQ(errorOf([] { PlatformCreator(kDefaultShmDevice).createUio(); }),
              "KxRootDir is set but KxShmSimIrq is not: the device under the root prefix is a regular file, whose "
              "interrupt can only be simulated; set KxShmSimIrq to the interrupt socket path");
}

TEST(PlatformCreator, UsesTheRealDeviceAccessWithoutRootPrefix)
{
    // With a device present, opening it could succeed, and the expected message would not appear.
    if (std::filesystem::exists("/dev/uio0")) {
        GTEST_SKIP() << "a real UIO device is present";
    }
    ASSERT_EQ(std::getenv("KxRootDir"), nullptr);
    EXPECT_EQ(errorOf([] { PlatformCreator(kDefaultShmDevice).createUio(); }),
              "failed to open device: No such file or directory");
}

} // namespace

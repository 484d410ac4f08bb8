/*
 * Sends one command from this process to a child process and waits for its answer. The command
 * goes out through the shared region, the child reports it on stdout, and the acknowledgement
 * returns through the callback into a string guarded by a mutex.
 */
#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "SimRoot.h"
#include "kx/testing/ChildProcess.h"
#include "kx/testing/Wait.h"
#include "kxsharedmemory/SharedMemoryFactory.h"

using namespace kxsharedmemory;
using kx::testing::ChildProcess;
using kx::testing::waitUntil;
using kxsharedmemory::test::SimRoot;

namespace {

// The MicroBlaze side in another process maps the same region file and
// answers over the rings and the interrupt socket.
TEST(SharedMemoryAcrossProcesses, CommandAndAckTravelBetweenTwoMappingsOfTheRegion)
{
    SimRoot root;
    // Declared before shm and so destroyed after it, because the callback holds references to the
    // mutex and the string.
    std::mutex mutex;
    std::string ack;
    auto shm = SharedMemoryFactory().create();
    shm->attachReceiveAckCallback([&](ReceivedBuffer buffer) {
        std::lock_guard<std::mutex> lock(mutex);
        ack = reinterpret_cast<const char*>(buffer.data()); // zero behind the text
    });
    shm->initPlatform({1024, 500}, {1024, 500}, {1024, 10000});
    shm->startReceiving();

    ChildProcess peer({ChildProcess::builtProgram("KxShmPeerProbe"), root.layout().regionFile, root.layout().irqSocket});
    const std::string command = "*IDN?";
    // The length counts the closing zero, 6 bytes for "*IDN?", so the text arrives terminated.
    ASSERT_TRUE(shm->sendCmdAndNotify(command.c_str(), static_cast<unsigned int>(command.size() + 1)));
    ASSERT_EQ(peer.waitExit(), 0) << peer.stderrText();
    EXPECT_EQ(peer.stdoutText(), "answered *IDN?\n");
    EXPECT_TRUE(waitUntil([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return ack == "ACK:*IDN?";
    }));
}

} // namespace

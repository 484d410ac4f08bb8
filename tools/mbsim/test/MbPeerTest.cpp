// The Python wire peer, written from the formats alone, on either side of
// the rings: as the MicroBlaze against the hardware driver's command link
// over the product's connection, and as the Linux side against the
// simulator process.

#include <list>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RingTestSupport.h"
#include "SimRoot.h"
#include "kx/testing/ChildProcess.h"
#include "kx/testing/Wait.h"
#include "kxsharedmemory/PvInterpreter.h"
#include "ublaze/shm/ShmUblaze.h"

using namespace kxmbsim::test;
using kx::testing::ChildProcess;
using kx::testing::runProgram;
using kxsharedmemory::test::SimRoot;

namespace {

std::string peerScript()
{
    return KX_MBPEER;
}

std::string hexOf(const std::vector<std::uint8_t>& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 0x0f];
    }
    return text;
}

/// The 46-byte hardware state of an ACB (type 1), an amplifier at 2.3 (type
/// 7) and a detector at 0.1 (type 3).
std::vector<std::uint8_t> hardwareState()
{
    std::vector<std::uint8_t> state(46, 0);
    state[0] = 1, state[1] = 1;
    state[6 + 8 * 2 + 2 * 3] = 1, state[6 + 8 * 2 + 2 * 3 + 1] = 7;
    state[38 + 2 * 1] = 1, state[38 + 2 * 1 + 1] = 3;
    return state;
}

/// The GPIO record of the ACB: header (1, 1, bus 0, module 0, 69 channels),
/// AUX_1 valid and set, the others valid and clear, 4 trailing bytes.
std::vector<std::uint8_t> acbGpioRecord()
{
    std::vector<std::uint8_t> record(14 + 2 * 69 + 4, 0);
    record[0] = 1, record[1] = 1, record[4] = 69;
    for (int i = 0; i < 69; ++i) {
        record[14 + 2 * i] = 1;
    }
    record[15] = 1;
    return record;
}

TEST(MbPeerAsMicroBlaze, AnswersTheDriversLinkWhichAcceptsChecksumAndHardwareState)
{
    SimRoot root;
    ChildProcess peer({ChildProcess::python(), peerScript(), "microblaze", "--root", root.sandbox().path(), "--version",
                       "KX-MB py 1.0", "--hwstate", hexOf(hardwareState()), "--pv-type", "2", "--pv",
                       hexOf(acbGpioRecord())});
    // The driver's link over the product's connection, as the hardware
    // driver builds them; process values go through the product's
    // interpreter.
    kxsharedmemory::PvInterpreter interpreter;
    std::mutex mutex;
    std::vector<kxsharedmemory::gpiopv::Acbx> records;
    auto recordsConnection = interpreter.gpioAcbx.connect([&](const kxsharedmemory::gpiopv::Acbx& r) {
        std::lock_guard lock(mutex);
        records.push_back(r);
    });
    auto owned = std::make_unique<kxsharedmemory::ShmConnection>();
    kxsharedmemory::ShmConnection& connection = *owned;
    businesslogic::vtx::hw::ShmUblaze link(std::move(owned), std::chrono::seconds(4), 3);
    connection.initPvAndStart([&](kxsharedmemory::ReceivedBuffer buffer) { interpreter.pv(buffer); });
    ASSERT_TRUE(peer.waitForOutput("attached")) << peer.stdoutText() << peer.stderrText();

    std::list<std::string> words;
    ASSERT_TRUE(link.command("6", words)) << peer.stdoutText() << peer.stderrText();
    EXPECT_EQ(words, (std::list<std::string>{"KX-MB", "py", "1.0"})) << "checksum accepted, OK stripped";

    std::vector<unsigned char> state;
    ASSERT_TRUE(link.command("GETHWSTATE", 3, {}, state));
    EXPECT_EQ(state, hardwareState()) << "byte for byte";

    ASSERT_TRUE(kx::testing::waitUntil([&] {
        std::lock_guard lock(mutex);
        return !records.empty();
    })) << peer.stdoutText();
    {
        std::lock_guard lock(mutex);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].header.maxChNum, 69u);
        EXPECT_EQ(records[0].entries[0].value, 1u);
        EXPECT_EQ(records[0].entries[1].value, 0u);
    }
    recordsConnection.disconnect();
    EXPECT_EQ(peer.waitExit(), 0) << peer.stdoutText() << peer.stderrText();
}

TEST(MbPeerAsLinuxSide, ChecksTheSimulatorsAnswersAndChecksumWithZlib)
{
    SimProcess sim(R"({"version": "KX-MB 9.8.7",
                       "boards": [ {"board": "acb", "type": 1}, {"board": "amp 2.3", "type": 7},
                                   {"board": "pd 0.1", "type": 3} ]})");
    const auto result = runProgram({ChildProcess::python(), peerScript(), "linux", "--root", sim.root(), "--expect-version",
                                    "KX-MB 9.8.7", "--expect-hwstate", hexOf(hardwareState())});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("matches zlib.crc32"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("#6 answered 'OK KX-MB 9.8.7'"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("hardware state " + hexOf(hardwareState())), std::string::npos) << result.out;

    const Json::Value log = sim.commandLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0]["text"].asString(), "#6");
    EXPECT_EQ(log[1]["dataType"].asUInt(), 3u);
    // The peer took the link down again: status 0, reset pulse.
    EXPECT_TRUE(sim.waitForRings([](const Json::Value& r) { return !r["attached"].asBool(); }));
}

} // namespace

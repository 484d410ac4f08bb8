// The ring side in one process with the product's Linux side: the order of
// a command's acknowledgement and the status messages it causes, and what
// happens to messages while no Linux side is there.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DemoBoardModel.h"
#include "RingTestSupport.h"
#include "SimRoot.h"
#include "kx/testing/Wait.h"
#include "kxmbsim/Engine.h"
#include "kxmbsim/RingSide.h"
#include "kxsharedmemory/SharedMemoryFactory.h"
#include "kxsharedmemory/ShmDevice.h"
#include "tarvel/system/test/LoggingFixture.h"
#include "tarvel/system/Exception.h"

using namespace kxmbsim;
using namespace kxmbsim::test;
using kx::testing::waitUntil;
using kxsharedmemory::test::SimRoot;

namespace {

class RingSideTest : public ::testing::Test
{
protected:
    RingSideTest()
    {
        EngineOptions options;
        options.scenario = demoScenario();
        options.models = demoRegistry();
        engine = std::make_shared<Engine>(std::move(options));
        RingSideOptions ringOptions;
        ringOptions.regionFile = root.layout().regionFile;
        ringOptions.irqSocket = root.layout().irqSocket;
        ringOptions.resetLineFile =
            root.layout().gpioDir + "/gpio" + std::to_string(kxsharedmemory::kResetGpio) + "/value";
        rings = std::make_unique<RingSide>(engine, ringOptions);
    }

    bool attached(std::uint64_t attaches = 1)
    {
        return waitUntil([&] {
            const RingSideState state = rings->state();
            return state.attached && state.attaches >= attaches;
        });
    }

    SimRoot root;
    std::shared_ptr<Engine> engine;
    std::unique_ptr<RingSide> rings;
};

// The demo model asks for a transistor report with a DAC entry whose mode
// byte is set: the report is a status message of the same batch.
TEST_F(RingSideTest, AcknowledgementReachesTheLinuxSideBeforeTheStatusMessagesItCaused)
{
    LinuxSide linux;
    ASSERT_TRUE(attached());
    std::vector<std::uint8_t> command = commandHeader(3, kDemoType, 1, 2, kDemoCommandSize);
    command.resize(kDemoCommandSize, 0);
    command[45] = 1;               // DAC 0 set
    command[46] = 0x10;            // to 16
    command[50] = 9;               // with a transistor mode: a report follows
    command[51] = 1, command[56] = 4; // DAC 1 too, mode 4
    const unsigned number = linux.sendBinary(4, command);
    ASSERT_TRUE(linux.waitForCount(false, 2));
    const auto received = linux.received();
    ASSERT_EQ(received.size(), 3u);
    EXPECT_TRUE(received[0].ack);
    EXPECT_EQ(received[0].message.msgCnt, number);
    EXPECT_EQ(received[0].message.data[18 + 4 * 1 + 2], 1) << "carried out";
    for (int i : {1, 2}) {
        EXPECT_FALSE(received[i].ack);
        EXPECT_EQ(received[i].message.dataType, 5u);
    }
    // One interrupt for the acknowledgement, which the Linux side read
    // before the reports went in, and one for the reports. A drain still
    // under way from the first can take the reports before the second goes
    // out: the batch must be over before its interrupts are counted.
    ASSERT_TRUE(engine->sync());
    EXPECT_EQ(rings->state().interrupts, 2u);
}

TEST_F(RingSideTest, MessagesDueWhileNoLinuxSideIsAttachedAreDropped)
{
    engine->emitLogText("nobody listens");
    ASSERT_TRUE(engine->sync());
    EXPECT_EQ(rings->state().dropped, 1u);

    LinuxSide linux;
    ASSERT_TRUE(attached());
    engine->emitLogText("now");
    ASSERT_TRUE(linux.waitForCount(false, 1));
    ASSERT_TRUE(engine->sync());
    const auto statuses = linux.statuses();
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(joinedText(statuses), "now\r\n");
}

TEST_F(RingSideTest, RingsTooSmallForAMessageAreNotAttached)
{
    tarvel::system::test::LoggingFixture logs;
    auto shm = kxsharedmemory::SharedMemoryFactory().create();
    shm->initPlatform({1024, 4}, {64, 4}, {1024, 4});
    ASSERT_TRUE(waitUntil([&] {
        return logs.output().find("Cannot attach to the rings: ack and status buffers of 64 and 1024 bytes cannot "
                                  "hold a message") != std::string::npos;
    })) << logs.output();
    EXPECT_FALSE(rings->state().attached);
    EXPECT_EQ(rings->state().attaches, 0u);
}

TEST_F(RingSideTest, RingFaultsAreParsedFromTheirTableAndUsedUp)
{
    const RingFault hold = parseRingFault(R"({"kind": "holdInterrupt", "times": 2})");
    EXPECT_EQ(hold.kind, RingFaultKind::HoldInterrupt);
    EXPECT_EQ(hold.times, 2u);
    EXPECT_TRUE(parseRingFault(R"({"kind": "stopConsuming", "persistent": false})").persistent)
        << "stopping lasts until cleared";
    EXPECT_EQ(parseRingFault(R"({"kind": "resetMidOperation", "value": 3})").value, 3u);
    struct Case
    {
        const char* json;
        const char* error;
    };
    for (const Case& c : {Case{R"({"kind": "spin"})", "ring fault: kind: unknown ring fault kind \"spin\""},
                          Case{R"({"kind": "holdInterrupt", "delay": 1})", "ring fault: unknown member \"delay\""},
                          Case{R"({"kind": "holdInterrupt", "times": 0})", "ring fault: times: a fault applies at least once"},
                          Case{R"({"times": 1})", "ring fault: a ring fault needs \"kind\" as a text"},
                          Case{"[1]", "ring fault: expected an object"}}) {
        SCOPED_TRACE(c.json);
        try {
            parseRingFault(c.json);
            ADD_FAILURE() << "accepted";
        } catch (const tarvel::system::LogicError& e) {
            EXPECT_EQ(tarvel::system::extractErrorMessage(e), c.error);
        }
    }

    LinuxSide linux;
    ASSERT_TRUE(attached());
    rings->addFault(hold);
    for (int i = 0; i < 3; ++i) {
        linux.send("#6");
        ASSERT_TRUE(waitUntil([&] { return rings->state().acks == static_cast<std::uint64_t>(i + 1); }));
        ASSERT_TRUE(engine->sync());
    }
    ASSERT_TRUE(linux.waitForCount(true, 3));
    EXPECT_EQ(rings->state().heldInterrupts, 2u);
    EXPECT_EQ(rings->state().interrupts, 1u);
    EXPECT_TRUE(rings->faults().empty());
}

TEST_F(RingSideTest, CorruptStateFaultsNameTheirRingAndNeedAttachedRings)
{
    const RingFault beyond = parseRingFault(R"({"kind": "writeIndexBeyond", "ring": "ack", "value": 7})");
    EXPECT_EQ(beyond.ring, RingId::Ack);
    EXPECT_TRUE(beyond.persistent) << "lasts until cleared";
    EXPECT_EQ(parseRingFault(R"({"kind": "corruptAddress", "ring": "cmd", "slot": 3})").slot, 3u);
    struct Case
    {
        const char* json;
        const char* error;
    };
    for (const Case& c :
         {Case{R"({"kind": "writeIndexToZero", "ring": "both"})",
               "ring fault: ring: expected \"cmd\", \"ack\" or \"status\""},
          Case{R"({"kind": "holdInterrupt", "ring": "ack"})", "ring fault: ring: holdInterrupt takes no ring"},
          Case{R"({"kind": "writeIndexBeyond", "slot": 1})", "ring fault: slot: writeIndexBeyond takes no slot"}}) {
        SCOPED_TRACE(c.json);
        try {
            parseRingFault(c.json);
            ADD_FAILURE() << "accepted";
        } catch (const tarvel::system::LogicError& e) {
            EXPECT_EQ(tarvel::system::extractErrorMessage(e), c.error);
        }
    }
    const auto errorOf = [&](const RingFault& fault) {
        try {
            rings->addFault(fault);
        } catch (const tarvel::system::LogicError& e) {
            return tarvel::system::extractErrorMessage(e);
        }
        return std::string("no error");
    };
    EXPECT_EQ(errorOf(beyond), "writeIndexBeyond needs attached rings");
    LinuxSide linux;
    ASSERT_TRUE(attached());
    EXPECT_EQ(errorOf(parseRingFault(R"({"kind": "writeIndexToZero", "ring": "cmd"})")),
              "writeIndexToZero: the command ring's write index is the Linux side's");
    EXPECT_EQ(errorOf(parseRingFault(R"({"kind": "corruptAddress", "slot": 10000})")),
              "corruptAddress: the status ring has no buffer 10000");
}

// The product's link against each corrupt state in turn: it goes on with the
// other ring, and with the faulty one once the fault is cleared.
TEST_F(RingSideTest, CorruptStateIsWrittenOnRequestAndItsRingWorksAgainOnceCleared)
{
    LinuxSide linux;
    ASSERT_TRUE(attached());
    engine->emitLogText("before");
    ASSERT_TRUE(linux.waitForCount(false, 1));
    // A second view of the region, to look at the words; it never attaches.
    auto peer = root.makePeer();
    const std::uint64_t status =
        peer->word(peer->resourceTableOffset() + 12) - kxsharedmemory::kDefaultShmDevice.phyStartShmAddr;

    // Beyond the ring: nothing goes into it; acks still do.
    rings->addFault(parseRingFault(R"({"kind": "writeIndexBeyond"})"));
    EXPECT_EQ(peer->word(status), 10001u);
    ASSERT_EQ(rings->faults().size(), 1u);
    EXPECT_EQ(rings->faults()[0].value, 10001u);
    engine->emitLogText("dropped");
    ASSERT_TRUE(engine->sync());
    EXPECT_EQ(rings->state().dropped, 1u);
    linux.send("#6");
    ASSERT_TRUE(linux.waitForCount(true, 1));
    rings->clearFaults();
    EXPECT_EQ(peer->word(status), 1u) << "its own index back";
    engine->emitLogText("after beyond");
    ASSERT_TRUE(linux.waitForCount(false, 2));

    // Back to 0: the Linux side follows before anything new goes in.
    rings->addFault(parseRingFault(R"({"kind": "writeIndexToZero"})"));
    ASSERT_TRUE(waitUntil([&] { return peer->word(status + 4) == 0; })) << "the read index followed";
    engine->emitLogText("after restart");
    ASSERT_TRUE(linux.waitForCount(false, 3));

    // One address entry: its buffer is lost, the one behind it arrives.
    rings->addFault(parseRingFault(R"({"kind": "corruptAddress"})"));
    engine->emitLogText("lost");
    engine->emitLogText("kept");
    ASSERT_TRUE(linux.waitForCount(false, 4));
    ASSERT_TRUE(engine->sync());
    rings->clearFaults();
    engine->emitLogText("after address");
    ASSERT_TRUE(linux.waitForCount(false, 5));

    // A text that never ends.
    rings->addFault(parseRingFault(R"({"kind": "endlessLogText", "value": 3})"));
    ASSERT_TRUE(linux.waitForCount(false, 8));

    std::vector<std::string> texts;
    for (const Message& m : linux.statuses()) {
        texts.push_back(m.part == m.partSum ? std::string(m.data.begin(), m.data.end())
                                            : "part " + std::to_string(m.part) + "/" + std::to_string(m.partSum));
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"before\r\n", "after beyond\r\n", "after restart\r\n", "kept\r\n",
                                               "after address\r\n", "part 1/255", "part 2/255", "part 3/255"}));
    EXPECT_EQ(linux.acks().size(), 1u);
}

} // namespace

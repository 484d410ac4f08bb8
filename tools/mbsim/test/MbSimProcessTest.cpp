// The simulator process against the product's Linux side: ShmConnection
// over the simulated device in the same sandbox root, the simulator
// watched and steered through its control socket.

#include <list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RingTestSupport.h"
#include "kx/testing/ChildProcess.h"
#include "kx/testing/Wait.h"
#include "ublaze/shm/ShmUblaze.h"

using namespace kxmbsim::test;
using kx::testing::ChildProcess;
using kx::testing::waitUntil;

namespace {

// The scenario that the fixture's simulator runs. The name "acb.bin" must match the key that the
// fixture hands to SimProcess with the image, and the types 1 and 3 come back as bytes of the
// hardware state. A change of version or boards therefore means a change of the answers expected
// below.
constexpr const char* kScenario = R"({
  "version": "KX-MB 9.8.7",
  "boards": [ {"board": "acb", "type": 1, "eeprom": "acb.bin"},
              {"board": "pd 1.0", "type": 3} ]
})";

// The reads in these tests must stay inside these 8192 bytes. The farthest one starts at 109 x 37
// = 4033 and ends at 8129.
const std::vector<std::uint8_t> kImage = patternImage(8192);

/// A 45-byte EEPROM read of the ACB.
std::vector<std::uint8_t> acbRead(std::uint32_t address, std::uint32_t length)
{
    return eepromCommand(1, 1, 0, 0, address, length);
}

/// The image bytes an EEPROM answer carries behind its 45-byte echo.
std::vector<std::uint8_t> eepromData(const std::vector<Message>& parts)
{
    const auto data = joinedData(parts);
    // An answer shorter than its echo gives an empty vector, so the comparison with the image
    // fails instead of an iterator running past the end.
    return data.size() < 45 ? std::vector<std::uint8_t>{} : std::vector<std::uint8_t>(data.begin() + 45, data.end());
}

std::vector<std::uint8_t> imageAt(std::size_t address, std::size_t length)
{
    // There is no range check here: address + length must not exceed the 8192 bytes of the image.
    return {kImage.begin() + static_cast<std::ptrdiff_t>(address),
            kImage.begin() + static_cast<std::ptrdiff_t>(address + length)};
}

// GoogleTest builds a new fixture for each test, so each one has a simulator process of its own
// and faults or EEPROM writes don't reach the next test. A LinuxSide local to a test is destroyed
// before the sim member, so the simulator outlives it.
class MbSimProcessTest : public ::testing::Test
{
protected:
    /// Waits until the simulator has attached `count` times in all.
    void waitForAttach(unsigned count)
    {
        // Both conditions are needed. The attach count alone stays reached after a detach, and the
        // flag alone can still mean an earlier Linux side. A failed ASSERT leaves only this
        // helper, not the test that called it.
        ASSERT_TRUE(sim.waitForRings([&](const Json::Value& r) {
            return r["attached"].asBool() && r["attaches"].asUInt() >= count;
        })) << sim.rings().toStyledString();
    }

    SimProcess sim{kScenario, {{"acb.bin", kImage}}};
};

TEST_F(MbSimProcessTest, AnswersTextCommandsWithTheirChecksumAndTheHardwareState)
{
    LinuxSide linux;
    waitForAttach(1);
    std::vector<Message> parts;
    const unsigned version = linux.send("#6");
    ASSERT_TRUE(linux.waitForAnswer(version, parts));
    EXPECT_EQ(checkedAnswer(parts), "OK KX-MB 9.8.7");
    EXPECT_EQ(parts.front().channel, 4u);

    // An unknown command gets an answer too, an error that repeats its number, so the sender need
    // not run into a timeout.
    const unsigned unknown = linux.send("#250 1 2");
    ASSERT_TRUE(linux.waitForAnswer(unknown, parts));
    EXPECT_EQ(checkedAnswer(parts), "ERR 250");

    // A binary request with no payload. The answer has the data type of the request and, with 46
    // bytes, fits in one part.
    const unsigned state = linux.sendBinary(3, {});
    ASSERT_TRUE(linux.waitForAnswer(state, parts));
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].dataType, 3u);
    std::vector<std::uint8_t> expected(46, 0);
    expected[0] = 1, expected[1] = 1;   // the ACB, type 1
    expected[42] = 1, expected[43] = 3; // pd 1.0 at 38 + 4 x 1 + 2 x 0
    EXPECT_EQ(parts[0].data, expected);

    // The command log shows what came through the ring, decoded.
    const Json::Value log = sim.commandLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0]["text"].asString(), "#6");
    // The arguments are logged without the command number: "#250 1 2" gives "1" and "2", so index
    // 1 is "2".
    EXPECT_EQ(log[1]["args"][1].asString(), "2");
    EXPECT_EQ(log[2]["dataType"].asUInt(), 3u);
}

// The hardware driver's command link on the simulator process: checksum,
// module check and multi-part answers as the driver sees them.
TEST_F(MbSimProcessTest, DriversLinkGetsCheckedAnswersFromTheSimulatorProcess)
{
    auto owned = std::make_unique<kxsharedmemory::ShmConnection>();
    // The reference is taken before the move, since owned is null afterwards. The connection
    // object itself stays where it is and is still needed to start it once the link is built.
    kxsharedmemory::ShmConnection& connection = *owned;
    businesslogic::vtx::hw::ShmUblaze link(std::move(owned), std::chrono::seconds(4), 3);
    connection.initPvAndStart([](kxsharedmemory::ReceivedBuffer) {});
    waitForAttach(1);

    std::list<std::string> words;
    ASSERT_TRUE(link.command("6", words));
    // The simulator answers "OK KX-MB 9.8.7"; the link takes off the OK and splits the rest into
    // words.
    EXPECT_EQ(words, (std::list<std::string>{"KX-MB", "9.8.7"}));

    std::vector<unsigned char> answer;
    // The read ends at 8096, inside the image. Its answer of 45 + 4096 = 4141 bytes is too long
    // for one part, so the link has to join several before it returns.
    const auto request = acbRead(4000, 4096);
    ASSERT_TRUE(link.command("readEEP", 1, {request.begin(), request.end()}, answer));
    ASSERT_EQ(answer.size(), 45u + 4096u);
    EXPECT_EQ(std::vector<std::uint8_t>(answer.begin() + 45, answer.end()), imageAt(4000, 4096));
}

TEST_F(MbSimProcessTest, EepromReadOf4096BytesComesInFiveParts)
{
    LinuxSide linux;
    waitForAttach(1);
    const unsigned read = linux.sendBinary(1, acbRead(1000, 4096));
    std::vector<Message> parts;
    ASSERT_TRUE(linux.waitForAnswer(read, parts));
    ASSERT_EQ(parts.size(), 5u);
    for (unsigned i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(parts[i].part, i + 1);
        EXPECT_EQ(parts[i].partSum, 5u);
        EXPECT_EQ(parts[i].dataType, 1u);
        // The answer has 45 + 4096 = 4141 bytes. Four full parts carry 4 x 1015 = 4060 of them and
        // the fifth the remaining 81.
        EXPECT_EQ(parts[i].dataSize, i < 4 ? 1015u : 4141u - 4 * 1015u);
    }
    const auto data = joinedData(parts);
    // The length is the last field of the 45-byte echo, bytes 41 to 44, low byte first.
    EXPECT_EQ(le32(&data[41]), 4096u) << "length field";
    EXPECT_EQ(data[18], 1) << "result bit of the ACB";
    EXPECT_EQ(eepromData(parts), imageAt(1000, 4096));
}

// 500 ack buffers, answers of 5 parts each: 110 reads need 550 buffers
// while the Linux side takes none.
TEST_F(MbSimProcessTest, FullAckRingMakesTheSimulatorWaitAndResumeWithoutLosingAMessage)
{
    LinuxSide linux;
    waitForAttach(1);
    linux.holdAcks();
    constexpr unsigned kReads = 110;
    std::vector<unsigned> numbers;
    for (unsigned i = 0; i < kReads; ++i) {
        // Each read starts 37 bytes after the one before, so an answer is compared with its own
        // stretch of the image. The sends don't wait for answers, so the numbers are kept to match
        // them later.
        numbers.push_back(linux.sendBinary(1, acbRead(i * 37, 4096)));
    }
    // The first part is taken and held in the callback: its buffer is free
    // again, 499 more fill the ring up to the Linux side's read index.
    ASSERT_TRUE(waitUntil([&] { return linux.acks().size() == 1; }));
    ASSERT_TRUE(sim.waitForRings([](const Json::Value& r) { return r["waitingForRoom"].asBool(); }))
        << sim.rings().toStyledString();
    // One part taken and 499 in the ring make 500, the answers to the first 100 reads. The other
    // 50 of the 550 parts still have to wait.
    EXPECT_EQ(sim.rings()["acks"].asUInt(), 500u);
    EXPECT_EQ(linux.acks().size(), 1u);

    linux.releaseAcks();
    // The first argument picks what is counted: true for acks, false for status messages.
    ASSERT_TRUE(linux.waitForCount(true, 5 * kReads, std::chrono::seconds(30)));
    const auto acks = linux.acks();
    ASSERT_EQ(acks.size(), 5 * kReads) << "nothing more, nothing twice";
    for (unsigned i = 0; i < kReads; ++i) {
        SCOPED_TRACE(i);
        // Answers come in the order of the reads, five parts in a row: read 2 has the acks 10 to
        // 14.
        const std::vector<Message> parts(acks.begin() + 5 * i, acks.begin() + 5 * (i + 1));
        for (unsigned p = 0; p < 5; ++p) {
            ASSERT_EQ(parts[p].msgCnt, numbers[i]);
            ASSERT_EQ(parts[p].part, p + 1);
        }
        ASSERT_EQ(eepromData(parts), imageAt(i * 37, 4096)) << "no buffer overwritten";
    }
    const Json::Value rings = sim.rings();
    // A full ring must only delay parts. Those lost in a reset are counted here, as the reset test
    // below shows.
    EXPECT_EQ(rings["dropped"].asUInt(), 0u);
    EXPECT_FALSE(rings["waitingForRoom"].asBool());
}

TEST_F(MbSimProcessTest, NewLinuxSideAfterTheOldOneWentIsServedFromIndexZero)
{
    {
        LinuxSide first;
        waitForAttach(1);
        std::vector<Message> parts;
        // Three exchanges move the ring indexes away from zero, so a simulator that kept them
        // would miss the second Linux side's first command.
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(first.waitForAnswer(first.send("#6"), parts));
        }
    }
    // Status 0 and a reset pulse: the simulator lets go of the rings.
    ASSERT_TRUE(sim.waitForRings([](const Json::Value& r) { return !r["attached"].asBool(); }));

    LinuxSide second;
    // The count covers the simulator's whole life, so the second Linux side is attach number 2.
    waitForAttach(2);
    std::vector<Message> parts;
    const unsigned number = second.send("#6");
    EXPECT_EQ(number, 0u);
    ASSERT_TRUE(second.waitForAnswer(number, parts));
    EXPECT_EQ(checkedAnswer(parts), "OK KX-MB 9.8.7");
    EXPECT_EQ(second.acks().size(), 1u) << "nothing of the first Linux side";
}

// A Linux side that dies leaves status 1; its successor writes the headers
// anew and goes through status 0, the reset pulse and status 1 within
// microseconds, which a poll of the status word misses.
TEST_F(MbSimProcessTest, SuccessorOfACrashedLinuxSideIsServedFromIndexZero)
{
    // This has to be a separate process: a LinuxSide in the test would run its destructor and take
    // the link down properly. The probe prints its line only after all seven answers, so the
    // indexes have moved by then.
    ChildProcess crashed({ChildProcess::builtProgram("KxMbSimLinuxProbe"), "7"});
    ASSERT_TRUE(crashed.waitForOutput("answered 7")) << crashed.stdoutText() << crashed.stderrText();
    waitForAttach(1);
    crashed.signal(SIGKILL);
    // The dead process must be gone before the successor writes to the same shared memory.
    crashed.waitExit();
    EXPECT_TRUE(sim.rings()["attached"].asBool()) << "status 1 stays";

    // No waitForAttach here: the simulator still counts as attached from the killed process, so
    // the flag would prove nothing. The answer to the first command is the proof.
    LinuxSide successor;
    std::vector<Message> parts;
    const unsigned number = successor.send("#6");
    // The probe had used the numbers 0 to 6. The successor starts again at 0, where a simulator
    // still reading at index 7 would not look.
    ASSERT_EQ(number, 0u);
    ASSERT_TRUE(successor.waitForAnswer(number, parts))
        << sim.rings().toStyledString() << sim.process().stdoutText() << sim.process().stderrText();
    EXPECT_EQ(checkedAnswer(parts), "OK KX-MB 9.8.7");
    EXPECT_GE(sim.rings()["resets"].asUInt(), 1u);
    // Another one: the indexes of both sides agree after the new start.
    ASSERT_TRUE(successor.waitForAnswer(successor.send("#6"), parts));
    EXPECT_EQ(successor.acks().size(), 2u);
}

TEST_F(MbSimProcessTest, HeldBackInterruptDeliversNothingUntilTheNextOne)
{
    LinuxSide linux;
    waitForAttach(1);
    // The fault holds back a single interrupt, the one for the first answer. The second answer
    // raises its own, and with it the Linux side reads both in order.
    sim.ok(json(R"({"cmd": "addFault", "kind": "holdInterrupt"})"));
    const unsigned first = linux.send("#6");
    // The answer is in the ring, but no interrupt told the Linux side.
    ASSERT_TRUE(sim.waitForRings([](const Json::Value& r) { return r["heldInterrupts"].asUInt() == 1; }));
    EXPECT_EQ(sim.rings()["acks"].asUInt(), 1u);
    EXPECT_TRUE(linux.acks().empty());

    const unsigned second = linux.send("#6");
    ASSERT_TRUE(linux.waitForCount(true, 2));
    const auto acks = linux.acks();
    ASSERT_EQ(acks.size(), 2u);
    EXPECT_EQ(acks[0].msgCnt, first);
    EXPECT_EQ(acks[1].msgCnt, second);
}

TEST_F(MbSimProcessTest, CommandRingThatIsNotConsumedFillsUpAndTheSendFails)
{
    LinuxSide linux;
    waitForAttach(1);
    sim.ok(json(R"({"cmd": "addFault", "kind": "stopConsuming"})"));
    // The sends must not start earlier: each command the simulator still took would free a buffer,
    // and the 501st send could succeed.
    ASSERT_TRUE(sim.waitForRings([](const Json::Value& r) { return !r["consuming"].asBool(); }));
    // Before the MicroBlaze read anything, all 500 buffers can be written.
    for (int i = 0; i < 500; ++i) {
        ASSERT_TRUE(linux.connection().sendCmd("#6", 4).has_value()) << i;
    }
    EXPECT_FALSE(linux.connection().sendCmd("#6", 4).has_value());
    EXPECT_EQ(sim.rings()["commands"].asUInt(), 0u);

    sim.ok(json(R"({"cmd": "clearFaults"})"));
    ASSERT_TRUE(linux.waitForCount(true, 500, std::chrono::seconds(30)));
    // Numbers start at 0, so the last of the 500 accepted commands is 499. The refused send has no
    // answer.
    EXPECT_EQ(linux.acks().back().msgCnt, 499u);
}

TEST_F(MbSimProcessTest, ResetInTheMiddleOfAnAnswerLosesItsRestAndTheLinkWorksOn)
{
    LinuxSide linux;
    waitForAttach(1);
    sim.ok(json(R"({"cmd": "addFault", "kind": "resetMidOperation", "value": 2})"));
    const unsigned read = linux.sendBinary(1, acbRead(0, 4096));
    // With the value 2 the reset comes after two of the five parts, which leaves three dropped.
    // The second attach shows that the simulator has taken up the rings again.
    ASSERT_TRUE(sim.waitForRings([](const Json::Value& r) {
        return r["attaches"].asUInt() == 2 && r["dropped"].asUInt() == 3;
    })) << sim.rings().toStyledString();
    EXPECT_EQ(sim.rings()["acks"].asUInt(), 2u);

    std::vector<Message> parts;
    const unsigned version = linux.send("#6");
    ASSERT_TRUE(linux.waitForAnswer(version, parts));
    EXPECT_EQ(checkedAnswer(parts), "OK KX-MB 9.8.7");
    // The two parts produced before the restart come with the next
    // interrupt, before the new answer.
    const auto acks = linux.acks();
    // Two parts left of the read and one answer to "#6".
    ASSERT_EQ(acks.size(), 3u);
    EXPECT_EQ(acks[0].msgCnt, read);
    EXPECT_EQ(acks[1].part, 2u);
    EXPECT_EQ(acks[2].msgCnt, version);
}

TEST_F(MbSimProcessTest, ProcessValuesAndLogTextGoOutOnDemand)
{
    LinuxSide linux;
    waitForAttach(1);
    // A GPIO record of the ACB (69 entries), raw, through the control socket.
    std::string record = "0101000045000000000000000000";
    for (int i = 0; i < 69; ++i) {
        record += i == 0 ? "0101" : "0100";
    }
    // The record now has 14 header bytes, 69 x 2 entry bytes and 4 trailing ones, 156 in all. The
    // 45 in the header is hexadecimal for 69 and must agree with the loop.
    record += "00000000";
    sim.ok(json(R"({"cmd": "emitStatus", "dataType": 2, "hex": ")" + record + "\"}"));
    sim.ok(json(R"({"cmd": "logText", "text": "hello"})"));
    ASSERT_TRUE(linux.waitForCount(false, 2))
        << sim.rings().toStyledString() << sim.process().stdoutText() << sim.process().stderrText();
    const auto statuses = linux.statuses();
    EXPECT_EQ(statuses[0].dataType, 2u);
    EXPECT_EQ(statuses[0].data, fromHex(record));
    EXPECT_EQ(statuses[1].dataType, 6u);
    // The simulator ends the log text with a carriage return and a line feed that the request
    // didn't contain.
    EXPECT_EQ(joinedText({statuses[1]}), "hello\r\n");

    // The process serves its ACB with the built-in model: its ADC, GPIO and
    // register records and one GPIO record per switch port.
    sim.ok(json(R"({"cmd": "emitProcessValues", "board": "acb"})"));
    // The count runs on from the two messages above: 2 + 5 = 7, so the new ones have the indexes 2
    // to 6.
    ASSERT_TRUE(linux.waitForCount(false, 7))
        << sim.rings().toStyledString() << sim.process().stdoutText() << sim.process().stderrText();
    std::vector<unsigned> types;
    for (std::size_t i = 2; i < 7; ++i) {
        types.push_back(linux.statuses()[i].dataType);
    }
    EXPECT_EQ(types, (std::vector<unsigned>{1, 2, 3, 2, 2}));
}

} // namespace

namespace {

// Runs the command line tool against the given simulator and returns its exit code and output. The
// control socket always comes first, so args hold just the request.
kx::testing::RunResult mbsimctl(const SimProcess& sim, std::vector<std::string> args)
{
    std::vector<std::string> argv = {ChildProcess::builtProgram("mbsimctl"), "--control", sim.controlSocket()};
    argv.insert(argv.end(), args.begin(), args.end());
    return kx::testing::runProgram(argv);
}

TEST_F(MbSimProcessTest, MbsimctlSendsOneRequestFromItsArgumentsAndPrintsTheAnswer)
{
    struct Case
    {
        std::vector<std::string> args;
        int exitCode;
        std::string out;
    };
    // The order matters, as all cases talk to one simulator: the reads return what earlier writes
    // left, and the refused write changes nothing. The exit code is 0 for an answer with ok true
    // and 1 for one with ok false.
    const std::vector<Case> cases = {
        {{"writeEeprom", "board=acb", "offset=0", "hex=0a0b0c"}, 0, "{\"ok\":true}\n"},
        {{"readEeprom", "board=acb", "length=3"}, 0, "{\"hex\":\"0a0b0c\",\"ok\":true}\n"},
        // A value that reads as a number is one; := forces JSON.
        {{"writeEeprom", "board=acb", "offset=0", "hex=12"}, 1,
         "{\"error\":\"\\\"hex\\\" must be a text\",\"ok\":false}\n"},
        {{"writeEeprom", "board=acb", "offset=0", "hex:=\"12\""}, 0, "{\"ok\":true}\n"},
        {{"{\"cmd\": \"readEeprom\", \"board\": \"acb\", \"length\": 1}"}, 0, "{\"hex\":\"12\",\"ok\":true}\n"},
        {{"addFault", "kind=noAck", "command=6", "persistent=true"}, 0, "{\"ok\":true}\n"},
        {{"fly"}, 1, "{\"error\":\"unknown command \\\"fly\\\"; \\\"help\\\" lists them\",\"ok\":false}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        const auto result = mbsimctl(sim, c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_EQ(result.out, c.out);
    }
    // The fault added by one of the cases is still there after its mbsimctl process has ended,
    // since the simulator keeps it.
    EXPECT_EQ(sim.control(json(R"({"cmd": "faults"})"))["faults"][0]["kind"].asString(), "noAck");

    // Requests that could not be made at all.
    EXPECT_EQ(mbsimctl(sim, {"state", "novalue"}).exitCode, 2);
    // Exit code 2 sets these apart from requests that the simulator answered with an error, which
    // give 1.
    EXPECT_EQ(mbsimctl(sim, {}).exitCode, 2);
    const auto unreachable = kx::testing::runProgram(
        {ChildProcess::builtProgram("mbsimctl"), "--control", sim.root() + "/run/none.ctl", "state"});
    EXPECT_EQ(unreachable.exitCode, 2);
    EXPECT_NE(unreachable.err.find("cannot reach the simulator at " + sim.root() + "/run/none.ctl"), std::string::npos)
        << unreachable.err;
}

TEST_F(MbSimProcessTest, SecondSimulatorOnTheSameRegionOrControlSocketIsRefused)
{
    // The root is shared but the control socket differs, so only the device region can be the
    // reason for the refusal.
    const auto sameRegion = kx::testing::runProgram({ChildProcess::builtProgram("mbsim"), "--root", sim.root(),
                                                     "--scenario", sim.root() + "/scenario/test.json", "--control",
                                                     sim.root() + "/run/other.ctl"});
    EXPECT_EQ(sameRegion.exitCode, 1);
    EXPECT_NE(sameRegion.err.find("another simulator serves " + sim.root() + "/dev/uio0"), std::string::npos)
        << sameRegion.err;

    // Now the other way round: a root of its own and the first simulator's socket, so only the
    // socket is in conflict.
    kx::testing::TempDir other;
    const auto sameSocket = kx::testing::runProgram({ChildProcess::builtProgram("mbsim"), "--root", other.path(),
                                                     "--scenario", sim.root() + "/scenario/test.json", "--control",
                                                     sim.controlSocket()});
    EXPECT_EQ(sameSocket.exitCode, 1);
    EXPECT_NE(sameSocket.err.find("Control socket '" + sim.controlSocket() + "' is in use by another simulator"),
              std::string::npos)
        << sameSocket.err;
    EXPECT_TRUE(sim.control(json(R"({"cmd": "state"})"))["ok"].asBool()) << "the first one serves on";
}

TEST(MbSimStart, RefusesAMissingScenarioOrRootWithAMessage)
{
    kx::testing::TempDir dir;
    ChildProcess::Options noRoot;
    // KxRootDir stands in for a missing --root. A value inherited from the test's environment
    // would hide the error, so it is removed for the child. The scenario x.json need not exist, as
    // the root is reported first.
    noRoot.unsetEnv = {"KxRootDir"};
    const auto withoutRoot = kx::testing::runProgram({ChildProcess::builtProgram("mbsim"), "--scenario", "x.json"}, noRoot);
    EXPECT_EQ(withoutRoot.exitCode, 1);
    EXPECT_NE(withoutRoot.err.find("--root is needed (or KxRootDir)"), std::string::npos) << withoutRoot.err;

    // Here the root is given, so the start gets as far as reading the scenario, which the new
    // temporary directory doesn't contain.
    const auto badScenario = kx::testing::runProgram(
        {ChildProcess::builtProgram("mbsim"), "--root", dir.path(), "--scenario", dir.file("missing.json")});
    EXPECT_EQ(badScenario.exitCode, 1);
    EXPECT_NE(badScenario.err.find("cannot read scenario " + dir.file("missing.json")), std::string::npos)
        << badScenario.err;
}

} // namespace

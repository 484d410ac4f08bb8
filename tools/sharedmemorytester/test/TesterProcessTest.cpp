// ZolSharedMemoryTester as a user runs it: a component process on the
// framework and persistence servers, its link on the simulator process,
// driven line by line. After each line the test waits for its output and
// compares it, message by message, with the golden text; the menu, which the
// command loop prints while an acknowledgement may still be on its way, is
// taken out first.

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ActorBytes.h"
#include "InteractiveProcess.h"
#include "RingTestSupport.h"
#include "kx/testing/ChildProcess.h"
#include "kx/testing/RedisServer.h"
#include "kxaddressmaps/AddressMaps.h"
#include "kxsharedmemory/PlatformCreator.h"

using namespace kxmbsim::test;
using kxsharedmemory::test::InteractiveProcess;

namespace {

// The version here comes back in the answer to "#6", and the single board of type 1 is what
// `acbOnlyState` spells out. Changing the scenario means changing those expected texts too.
constexpr const char* kScenario = R"({"version": "KX-MB 2.4.1", "boards": [{"board": "acb", "type": 1}]})";

// Must match the tester's menu byte for byte: `startTester` waits for it, and `withoutMenus`
// removes nothing but exact copies.
std::string menu()
{
    const std::string line(60, '-');
    std::ostringstream text;
    text << line << '\n'
         << "Enter string to send:\n"
            "Special commands:\n"
            "- exit                                        quit the tester\n"
            "- crash                                       segmentation fault in tester\n"
            "- readEEP major minor port addr start length  binary cmd read EEPROM\n"
            "- binaryActors                                send test cmd to all actors\n"
            "- getHwStates                                 call GETHWSTATE command\n"
         << line << '\n';
    return text.str();
}

// A menu that has arrived only in part stays in the text, so a comparison fails until the rest is
// there and the next piece of output triggers a new check.
std::string withoutMenus(std::string text)
{
    const std::string m = menu();
    for (std::size_t at; (at = text.find(m)) != std::string::npos;) {
        text.erase(at, m.size());
    }
    return text;
}

/// The message header's text form.
std::string header(unsigned channel, unsigned msgCnt, unsigned dataType, unsigned dataSize)
{
    return "SHMMSG_MSGHEADER (Payload header):\n  Channel Nr:   " + std::to_string(channel) +
           "\n  Msg Cnt:      " + std::to_string(msgCnt) + "\n  Msg Part:     1\n  Msg Part Sum: 1\n  Data Type:    " +
           std::to_string(dataType) + "\n  Data Size:    " + std::to_string(dataSize) + "\n";
}

// Every byte gets a trailing blank, the last one too: "OK" becomes "4f 4b ". Reading the
// characters as unsigned keeps the index within 0 to 15 for bytes above 0x7f.
std::string hexGroups(const std::string& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (const unsigned char c : bytes) {
        text += digits[c >> 4];
        text += digits[c & 0x0f];
        text += ' ';
    }
    return text;
}

std::string slot(bool present, unsigned type)
{
    return std::string("  present: ") + (present ? "true" : "false") + "\n  type:    " + std::to_string(type) + "\n";
}

/// The hardware state of a unit with only the ACB (type 1).
std::string acbOnlyState()
{
    // Lists 1 + 2 + 16 + 4 = 23 slots, which at two bytes a slot agrees with the data size of 46
    // expected for getHwStates.
    std::string text = "Acb:\n" + slot(true, 1) + "Pabs:\n";
    for (int pab = 0; pab < 2; ++pab) {
        text += " " + std::to_string(pab) + ".0\n" + slot(false, 0);
    }
    text += "Amps:\n";
    for (int bus = 0; bus < 4; ++bus) {
        for (int module = 0; module < 4; ++module) {
            text += " " + std::to_string(bus) + "." + std::to_string(module) + "\n" + slot(false, 0);
        }
    }
    text += "Pds:\n";
    for (int bus = 0; bus < 2; ++bus) {
        for (int module = 0; module < 2; ++module) {
            text += " " + std::to_string(bus) + "." + std::to_string(module) + "\n" + slot(false, 0);
        }
    }
    return text;
}

// The checksum covers the payload and the blank behind it, but not the closing carriage return and
// line feed.
std::string textAnswer(const std::string& payload)
{
    return payload + " " + crcHex(payload + " ") + "\r\n";
}

class TesterProcessTest : public ::testing::Test
{
protected:
    /// Starts the tester with `options` and waits for its first menu.
    void startTester(const std::vector<std::string>& options = {})
    {
        std::vector<std::string> argv = {kx::testing::ChildProcess::builtProgram("ZolSharedMemoryTester")};
        argv.insert(argv.end(), options.begin(), options.end());
        tester = std::make_unique<InteractiveProcess>(argv);
        ASSERT_TRUE(tester->waitForOutput([](const std::string& out) { return out.find(menu()) != std::string::npos; }))
            << tester->output() << tester->errorText();
        // `seen` marks how much output has been dealt with. Setting it from the new process
        // matters when a test starts the tester twice, as the second output begins at zero again.
        seen = tester->output().size();
        // Process values due before the simulator found the tester's rings
        // would be dropped.
        ASSERT_TRUE(sim.waitForRings([](const Json::Value& r) { return r["attached"].asBool(); }));
    }

    /// Writes `line`, then waits until what the tester printed since the
    /// last exchange, menus taken out, is `expected`.
    void exchange(const std::string& line, const std::string& expected)
    {
        SCOPED_TRACE(line);
        tester->writeLine(line);
        expectOutput(expected);
    }

    // The comparison is for equality, so it holds only once the whole answer is there and any menu
    // in it is complete. Extra output makes it run into the time-out, and the failure then shows
    // both texts.
    void expectOutput(const std::string& expected)
    {
        const bool matched = tester->waitForOutput(
            [&](const std::string& out) { return withoutMenus(out.substr(seen)) == expected; });
        EXPECT_TRUE(matched) << "printed:\n" << withoutMenus(tester->output().substr(seen)) << "\nexpected:\n"
                             << expected << "\nstandard error:\n" << tester->errorText();
        // Moves on even after a mismatch, so that one wrong answer does not spoil the following
        // exchanges. A menu printed wholly after this point is taken out in the next one.
        seen = tester->output().size();
    }

    /// "exit": "END main", exit code 0.
    void leave()
    {
        exchange("exit", "END main\n");
        EXPECT_EQ(tester->waitExit(), 0) << tester->errorText();
    }

    // Members are destroyed in reverse order, so the tester goes first, while the simulator and
    // the servers it is connected to still run.
    SimProcess sim{kScenario};
    kx::testing::RedisServers redis;
    std::unique_ptr<InteractiveProcess> tester;
    std::size_t seen = 0;
};

TEST_F(TesterProcessTest, TextCommandWithoutOptionsPrintsTheAnswerTextOnly)
{
    startTester();
    exchange("#6", textAnswer("OK KX-MB 2.4.1"));
    exchange("#250 1", textAnswer("ERR 250"));
    // One character beyond the longest line the link takes. The tester reports the failure itself,
    // and no answer follows.
    exchange(std::string(1014, 'x'), "send not successful\n");
    leave();
}

TEST_F(TesterProcessTest, WithHexTheAnswerTextIsFollowedByItsBytes)
{
    startTester({"--hex"});
    const std::string answer = textAnswer("OK KX-MB 2.4.1");
    // The dump includes the checksum and the line ending, so it closes with "0d 0a " before the
    // two line feeds.
    exchange("#6", answer + "payload data in hex:\n" + hexGroups(answer) + "\n\n");
    leave();
}

TEST_F(TesterProcessTest, GetHwStatesPrintsTheAnswersHeaderThenTheBoards)
{
    startTester();
    exchange("getHwStates", header(0, 0, 3, 46) + "\n - \n" + acbOnlyState());
    leave();
}

TEST_F(TesterProcessTest, ReadEepromSendsItsBytesAndRefusesLinesThatDoNotFit)
{
    startTester();
    // No board at that place: the simulator echoes the 45 bytes without a
    // result bit.
    exchange("readEEP 3 4 0 1 0 16", header(0, 0, 1, 45) + "\n - \n");
    const Json::Value log = sim.commandLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["channel"].asUInt(), 0u);
    EXPECT_EQ(log[0]["dataType"].asUInt(), 1u);
    std::vector<std::uint8_t> expected(45, 0);
    expected[0] = 3, expected[1] = 4, expected[3] = 1, expected[35] = 8, expected[41] = 16;
    EXPECT_EQ(fromHex(log[0]["data"].asString()), expected) << "data bytes 37 (start) and all others 0";

    // Two blanks in a row and bus 4 are both turned down by the tester before anything is sent.
    exchange("readEEP 3 4 0 1  0 16", "invalid params for readEEP\n");
    exchange("readEEP 3 4 4 1 0 16", "invalid params for readEEP\n");
    leave();
    // Asked again after the tester has exited, when no further command can arrive: the two refused
    // lines left no trace in the simulator's log.
    EXPECT_EQ(sim.commandLog().size(), 1u);
}

TEST_F(TesterProcessTest, BinaryActorsSendsTheSixCommandsWithTheirSetBytes)
{
    startTester();
    // Six echoes of a header without result bits: no board has a model.
    std::string echoes;
    // The message count rises from 0 to 5 across the echoes, so a lost or reordered answer would
    // show in the text.
    for (unsigned i = 0; i < 6; ++i) {
        echoes += header(0, i, 4, 37) + "\n - \n";
    }
    exchange("binaryActors", echoes);
    const Json::Value log = sim.commandLog();
    const auto& actors = kxsharedmemory::test::expectedActors();
    // Has to stop the test on a mismatch, because the loop below uses the log's index on `actors`.
    ASSERT_EQ(log.size(), actors.size());
    for (Json::ArrayIndex i = 0; i < log.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(log[i]["dataType"].asUInt(), 4u);
        EXPECT_EQ(fromHex(log[i]["data"].asString()), actors[i].bytes());
    }
    leave();
}

TEST_F(TesterProcessTest, WithPvProcessValuesArePrintedAndInterpreted)
{
    startTester({"--withPv"});
    // The ACB's GPIO record: AUX_1 set, every entry valid.
    std::string record = "0101000045000000000000000000";
    std::string printed = "ACBX GPIO:\nBus (Port)   : 0\nModule (Addr): 0\n";
    const auto& names = kxaddressmaps::addrMap_acbX_00_GPIO_in_ch;
    // The record sets its first entry, so this pins the name that goes with it.
    ASSERT_STREQ(names[0], "AUX_1");
    for (std::size_t i = 0; i < names.size(); ++i) {
        // In each pair the first byte is the valid flag and the second the value: "0100" prints as
        // false but valid.
        record += i == 0 ? "0101" : "0100";
        printed += std::string(names[i]) + "\n  Value:   " + (i == 0 ? "true" : "false") + "\n  Valid: true\n";
    }
    record += "00000000";
    const std::string banner = "\n####################################################\n";
    sim.ok(json(R"({"cmd": "emitStatus", "dataType": 2, "hex": ")" + record + "\"}"));
    // The size 156 is made up of 14 leading bytes, 69 entries of two bytes and 4 closing bytes, so
    // it depends on the number of names in the map.
    expectOutput(banner + header(0, 0, 2, 156) + "\n - \n" + printed);

    sim.ok(json(R"({"cmd": "emitStatus", "dataType": 4, "hex": "0101"})"));
    // A type without an interpreter still gets its banner and header, and its count of 1 continues
    // from the push before.
    expectOutput(banner + header(0, 1, 4, 2) + "\n - \n" + "  >> Can not interpret push value type 4\n");
    leave();
}

TEST_F(TesterProcessTest, WithDebugEveryMessageHasItsTitleAndHeader)
{
    startTester({"--debug"});
    const std::string answer = textAnswer("OK KX-MB 2.4.1");
    // The quotes enclose the whole answer with its line ending, so the closing quote stands on a
    // line of its own. The data size counts the checksum and both line-ending characters as well.
    exchange("#6", "\n########### Payload Received Ack Message ########### \n" +
                       header(0, 0, 0, static_cast<unsigned>(answer.size())) + "\nPayload Data:\n  '" + answer + "'");
    leave();
}

TEST_F(TesterProcessTest, RunsAsTheComponentShmTesterWithItsThreeOptions)
{
    startTester();
    // Queried while the tester is still running, before `leave` ends it.
    EXPECT_EQ(redis.framework().command("GET shmTester:component:master"), "true");
    leave();

    const auto help = kx::testing::runProgram({kx::testing::ChildProcess::builtProgram("ZolSharedMemoryTester"), "--help"});
    EXPECT_EQ(help.exitCode, 0) << help.err;
    for (const char* line : {"builtin default (shmTester)", "--hex                                 write output buffers as hex, too",
                             "--withPv                              print received push values",
                             "--debug                               print message headers for debugging"}) {
        EXPECT_NE(help.out.find(line), std::string::npos) << line << "\n" << help.out;
    }
}

// The link is built after the component: its failure reaches the runner.
TEST_F(TesterProcessTest, LinkThatCannotBeOpenedEndsTheProcessWithExitCode1)
{
    kx::testing::ChildProcess::Options options;
    // Removes just the one variable from the child's environment; the error text expected below
    // names it as the missing half of a pair.
    options.unsetEnv = {kxsharedmemory::kSimIrqEnv};
    const auto result = kx::testing::runProgram(
        {kx::testing::ChildProcess::builtProgram("ZolSharedMemoryTester")}, options);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("KxRootDir is set but KxShmSimIrq is not"), std::string::npos) << result.err;
    EXPECT_EQ(result.out.find("Enter string to send"), std::string::npos) << "no command loop";
}

TEST_F(TesterProcessTest, CrashEndsTheTesterAtOnceAndEndOfInputLikeExit)
{
    startTester();
    // Sent without `exchange`, since the process is to die without printing an answer. `waitExit`
    // reports a signal as 128 plus its number, which for SIGABRT on Linux gives 134.
    tester->writeLine("crash");
    EXPECT_EQ(tester->waitExit(), 128 + SIGABRT);

    // Replaces the dead process with a fresh one on the same simulator and servers, which shows
    // that the link can be opened again after a crash.
    startTester();
    tester->closeInput();
    expectOutput("END main\n");
    EXPECT_EQ(tester->waitExit(), 0) << tester->errorText();
}

} // namespace

// The tester's command loop over the simulator's in-process connection:
// the commands' bytes as the simulator decodes them, and the failure lines.

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ActorBytes.h"
#include "SimFixture.h"
#include "TesterApp.h"

using namespace kxmbsim;
using namespace kxmbsim::test;
using kxsharedmemory::commandLoop;
using kxsharedmemory::readEepromCommand;

namespace {

// A 45-byte record is expected: kind and variant, a flag table of four modules for each of four
// buses, then 32-bit start and length fields at 37 and 41. `ASSERT_TRUE` comes before the result
// is dereferenced, because a refused line gives an empty one.
TEST(ReadEepromLine, BuildsTheEepromReadOrRefusesTheLine)
{
    const auto command = readEepromCommand("readEEP 3 4 0 1 0 16");
    ASSERT_TRUE(command);
    std::vector<unsigned char> expected(45, 0);
    expected[0] = 3, expected[1] = 4;  // board kind and variant
    expected[2 + 4 * 0 + 1] = 1;       // bus 0, module 1
    expected[35] = 8;                  // 8 bytes behind the header
    expected[41] = 16;                 // length; start 0
    EXPECT_EQ(*command, expected);

    // The upper limits: 257 is cut to its low byte 1, bus 3 with module 3 lands on byte 2 + 12 + 3
    // = 17, and 4294967295 is the largest start that fits 32 bits.
    const auto wide = readEepromCommand("readEEP 257 1 3 3 4294967295 4096");
    ASSERT_TRUE(wide);
    EXPECT_EQ((*wide)[0], 1) << "the low byte";
    EXPECT_EQ((*wide)[2 + 4 * 3 + 3], 1);
    EXPECT_EQ(le32(&(*wide)[37]), 4294967295u);
    EXPECT_EQ(le32(&(*wide)[41]), 4096u);

    // Parsing is strict: one blank between fields, none at the end, plain digits without a sign,
    // bus and module at most 3. The last two lines overflow 32 bits, and the final number would
    // not fit 64 bits either.
    for (const char* line : {"readEEP 3 4 0 1 0", "readEEP 3 4  0 1 0 16", "readEEP 3 4 0 1 0 16 ", "readEEP",
                             "readEEP 3 4 4 1 0 16", "readEEP 3 4 0 4 0 16", "readEEP 3 x 0 1 0 16",
                             "readEEP 3 4 0 1 -1 16", "readEEP +3 4 0 1 0 16", "readEEP 3 4 0 1 0 16a",
                             "readEEP 3 4 0 1 4294967296 16", "readEEP 3 4 0 1 0 99999999999999999999999"}) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(readEepromCommand(line));
    }
}

class CommandLoopTest : public SimFixture
{
protected:
    /// Runs the loop over `input` and returns what it printed.
    std::string run(const std::string& input)
    {
        std::istringstream in(input);
        ::testing::internal::CaptureStdout();
        commandLoop(*m_connection, in);
        return ::testing::internal::GetCapturedStdout();
    }

    // Cuts from the first dashed line through the second one and its line feed, hence 60 + 1
    // characters past `second`, and repeats until no dashes are left.
    static std::string withoutMenus(std::string text)
    {
        const std::string dashes(60, '-');
        std::size_t first;
        while ((first = text.find(dashes)) != std::string::npos) {
            const std::size_t second = text.find(dashes, first + 60);
            text.erase(first, second + 61 - first);
        }
        return text;
    }
};

TEST_F(CommandLoopTest, BinaryActorsSendsTheSixTestCommandsWithTheirSetBytes)
{
    start(demoScenario());
    EXPECT_EQ(withoutMenus(run("binaryActors\nexit\nnot read\n")), "");
    ASSERT_TRUE(m_engine->sync());
    const auto log = m_engine->commandLog();
    ASSERT_EQ(log.size(), 6u);
    const auto& expected = kxsharedmemory::test::expectedActors();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(log[i].channel, 0u);
        EXPECT_EQ(log[i].dataType, 4u);
        EXPECT_EQ(log[i].data, expected[i].bytes());
    }
}

TEST_F(CommandLoopTest, FailuresArePrintedOneLineEachAndTheEndOfInputEndsTheLoop)
{
    start(demoScenario());
    std::ostringstream input;
    // The input has no "exit", so `run` returns at the end of the stream. The 1014-character line
    // is one too long and the 1013-character line just fits.
    input << "readEEP 3 4 0 1 0\nreadEEP 9 9 0 1 0 x\n" << std::string(1014, 'y') << '\n'
          << std::string(1013, 'z') << '\n';
    const std::string output = run(input.str());
    EXPECT_EQ(withoutMenus(output), "invalid params for readEEP\ninvalid params for readEEP\nsend not successful\n");
    EXPECT_EQ(output.substr(0, 60), std::string(60, '-'));
    EXPECT_EQ(output[60], '\n');
    ASSERT_TRUE(m_engine->sync());
    const auto log = m_engine->commandLog();
    ASSERT_EQ(log.size(), 1u) << "the longest line still goes";
    EXPECT_EQ(log[0].text, std::string(1013, 'z'));
}

TEST_F(CommandLoopTest, CommandsThatTheLinkRefusesPrintTheirFailure)
{
    start(demoScenario());
    // Three refusals yield two printed lines, in the order of sending.
    m_connection->refuseSends(3);
    EXPECT_EQ(withoutMenus(run("readEEP 3 4 0 1 0 16\n#6\ngetHwStates\nexit\n")),
              "send error!\nsend not successful\n");
    m_connection->refuseSends(1);
    EXPECT_EQ(withoutMenus(run("binaryActors\nexit\n")), "send error!\n");
    ASSERT_TRUE(m_engine->sync());
    // The log spans both runs, so a count of 5 also shows that the three commands refused earlier
    // did not reach the engine.
    EXPECT_EQ(m_engine->commandLog().size(), 5u) << "the other five actor commands went";
}

} // namespace

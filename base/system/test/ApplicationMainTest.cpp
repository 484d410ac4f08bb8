/*
 * Starts the probe program with different options and checks its exit code and output from
 * outside. One test walks a table of runs that end by themselves; the other keeps the body
 * waiting, looks at the thread names and then sends SIGTERM. Both read standard output and
 * standard error joined together, so the checks don't depend on which stream carries a text.
 */
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kx/testing/ChildProcess.h"
#include "kx/testing/Wait.h"

// The ready-made main runs in a probe program of its own: exit codes,
// signals and the one process frame per process need a real process.

namespace {

using kx::testing::ChildProcess;
using kx::testing::runProgram;

// Puts the program's path in front, so that the tests list options only.
std::vector<std::string> probe(std::vector<std::string> args)
{
    args.insert(args.begin(), ChildProcess::builtProgram("TarvelSystemMainProbe"));
    return args;
}

// Reads each thread's name from /proc/<pid>/task/<tid>/comm. Threads with equal names merge in the
// set, so a count of 1 means "at least one such thread".
std::set<std::string> threadNamesOf(pid_t pid)
{
    std::set<std::string> names;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& entry : std::filesystem::directory_iterator(tasks)) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names.insert(name);
    }
    return names;
}

TEST(ApplicationMain, ExitCodesFollowTheBodyAndTheFrame)
{
    struct Case
    {
        std::vector<std::string> args;
        int exitCode;
        std::vector<std::string> inOutput;
        bool bodyCreated;
    };
    // The first three rows end while the options are handled, before a body exists. In the
    // "workerfail" row the body still gets its notice and ends in order, yet the exit code is 1.
    const Case cases[] = {
        {{"--help"}, 0, {"this help message", "--mode"}, false},
        {{"--loglevel=bogus"}, 1, {"--loglevel"}, false},
        {{"--logfile_maxsize=many"}, 1, {}, false},
        {{"--mode=return3"}, 3, {"body running", "shutdown notice 1"}, true},
        {{"--mode=throw"}, 1, {"body failed", "Got uncaught tarvel::system::Exception"}, true},
        {{"--mode=workerfail"}, 1, {"worker failed", "shutdown notice 1", "body ends"}, true},
        {{"--mode=createthrows"}, 1, {"Caught system exception", "no body today"}, true},
    };
    for (const auto& c : cases) {
        // The first argument names the failing row in the test report.
        SCOPED_TRACE(c.args.front());
        const auto result = runProgram(probe(c.args));
        const std::string output = result.out + result.err;
        EXPECT_EQ(result.exitCode, c.exitCode) << output;
        for (const auto& text : c.inOutput) {
            EXPECT_NE(output.find(text), std::string::npos) << "missing '" << text << "' in\n" << output;
        }
        // Compares in both directions: the text must be there when a body is expected and absent
        // when none is.
        EXPECT_EQ(output.find("body created") != std::string::npos, c.bodyCreated) << output;
    }
}

TEST(ApplicationMain, SigtermSendsTheShutdownNoticeAndTheBodysResultIsReturned)
{
    ChildProcess child(probe({"--mode=wait"}));
    ASSERT_TRUE(child.waitForOutput("body running"));
    // Polled, because a thread may take its name only some time after it has started.
    ASSERT_TRUE(kx::testing::waitUntil([&] {
        const auto names = threadNamesOf(child.pid());
        return names.count("main") == 1 && names.count("run") == 1;
    })) << "the calling thread is \"main\", the body's \"run\"";
    // No notice may appear before the signal; otherwise the one found later would prove nothing
    // about SIGTERM.
    EXPECT_EQ(child.stdoutText().find("shutdown notice"), std::string::npos);

    child.signal(SIGTERM);
    const auto exitCode = child.waitExit();
    // Stops here if the child gave no exit code, since the next line reads the optional.
    ASSERT_TRUE(exitCode.has_value());
    EXPECT_EQ(*exitCode, 0);
    const std::string output = child.stdoutText() + child.stderrText();
    EXPECT_NE(output.find("shutdown notice 1"), std::string::npos) << output;
    EXPECT_NE(output.find("body ends"), std::string::npos) << output;
    EXPECT_NE(output.find("Received signal '15', quitting"), std::string::npos) << output;
    // The notice comes before the body's end: the body waited for it.
    EXPECT_LT(output.find("shutdown notice 1"), output.find("body ends"));
}

} // namespace

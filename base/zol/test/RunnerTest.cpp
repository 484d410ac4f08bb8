// The runner of every component process, through a probe program against
// private Redis servers: exit codes, help, signals, lost servers and the
// report of each kind of failure.

#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kx/testing/ChildProcess.h"
#include "kx/testing/RedisServer.h"
#include "kx/testing/Wait.h"

using kx::testing::ChildProcess;
using kx::testing::RedisServers;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

/// `text` with every run of blanks and line breaks made one blank: the help
/// text wraps its descriptions.
std::string squeezed(const std::string& text)
{
    std::string result;
    for (const char c : text) {
        const bool blank = c == ' ' || c == '\n';
        // A blank is added just when the result does not already end in one: "a \n  b" becomes "a
        // b". A run at the very start is shortened to one blank, not dropped.
        if (!blank || result.empty() || result.back() != ' ') {
            result += blank ? ' ' : c;
        }
    }
    return result;
}

// Each test starts with fresh servers and runs the probe as a child process. It is judged by its
// exit code, its output and the key <component>:component:master, which is "true" while the
// component is up.
class Runner : public ::testing::Test
{
protected:
    void SetUp() override { servers = std::make_unique<RedisServers>(); }

    // Puts the program's path in front of the options; the result is a whole command line for
    // runProgram or ChildProcess.
    std::vector<std::string> probe(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), ChildProcess::builtProgram("ZolRunnerProbe"));
        return arguments;
    }

    /// The framework server's value of `key`, "" when absent.
    std::string get(const std::string& key)
    {
        const std::string reply = servers->framework().command("GET " + key);
        // An absent key and a key with an empty value both give "", so callers can't tell them
        // apart.
        return reply == "(nil)" ? std::string() : reply;
    }

    bool masterIs(const std::string& component, const std::string& value)
    {
        // Polls, as the process starts at its own pace, and gives false when the value has not
        // appeared in time.
        return kx::testing::waitUntil([&] { return get(component + ":component:master") == value; });
    }

    std::unique_ptr<RedisServers> servers;
};

} // namespace

TEST_F(Runner, HelpListsTheComponentOptionsAndEndsWithZero)
{
    const auto result = kx::testing::runProgram(probe({"--help"}));
    EXPECT_EQ(result.exitCode, 0);
    // Line breaks depend on how the help text is wrapped, so the long descriptions can be matched
    // just after squeezing.
    const std::string help = squeezed(result.out);
    EXPECT_THAT(help, HasSubstr("--bindings arg the bindings for the required interfaces - shall be in the form "
                                "'interface1=component1:interface2 interface4=component2:interface3 ...' "));
    EXPECT_THAT(help, HasSubstr("--remote arg remote components to be synchronized with - shall be component@ip or ip"));
    EXPECT_THAT(help, HasSubstr("--cname arg to set the component name, override the builtin default (probe)"));
    EXPECT_THAT(help, HasSubstr("--fail arg"));
    EXPECT_THAT(result.err, Not(HasSubstr("probe started")));
    // Asking for help must not bring the component up, so neither the start message nor its key
    // may appear.
    EXPECT_EQ(get("probe:component:master"), "");
}

TEST_F(Runner, SigtermStopsTheProcessWithZeroAndItsKeysGo)
{
    ChildProcess process(probe({}));
    // Waiting matters before the signal is sent: a SIGTERM that arrives before the process handles
    // it would kill it by default instead of giving exit code 0.
    ASSERT_TRUE(masterIs("probe", "true")) << process.stderrText();
    process.signal(SIGTERM);
    EXPECT_EQ(process.waitExit(), 0) << process.stderrText();
    EXPECT_EQ(get("probe:component:master"), "");
    EXPECT_EQ(get("probe:component:master.meta"), "");
}

TEST_F(Runner, TheComponentNameComesFromCnameUnlessItIsEmpty)
{
    {
        // Three values follow --bindings. The middle one has no "=", so it is logged and skipped,
        // and the ones on either side of it are still taken.
        ChildProcess named(probe({"--cname", "other", "--bindings", "a=c:i", "bad", "b=d:j"}));
        ASSERT_TRUE(masterIs("other", "true")) << named.stderrText();
        EXPECT_TRUE(named.waitForOutput("probe started as other"));
        EXPECT_THAT(named.stderrText(), HasSubstr("ignoring bad formated binding bad"));
        EXPECT_THAT(named.stderrText(), HasSubstr("binding a -> c:i"));
        EXPECT_THAT(named.stderrText(), HasSubstr("binding b -> d:j"));
        // SIGINT here, SIGTERM in the other cases: both end the process in order with 0.
        named.signal(SIGINT);
        EXPECT_EQ(named.waitExit(), 0);
    }
    // An empty name counts as none, so the built-in name "probe" is used. The first process has
    // ended by now, because its block waits for it.
    ChildProcess unnamed(probe({"--cname", ""}));
    ASSERT_TRUE(masterIs("probe", "true")) << unnamed.stderrText();
    unnamed.signal(SIGTERM);
    EXPECT_EQ(unnamed.waitExit(), 0);
}

TEST_F(Runner, AnInvalidLogLevelEndsWithOneWithoutStarting)
{
    const auto result = kx::testing::runProgram(probe({"--loglevel", "fatal"}));
    EXPECT_EQ(result.exitCode, 1);
    // The list of options is printed on standard output, so the user sees what is accepted. The
    // start message is searched for in both streams.
    EXPECT_THAT(result.out, HasSubstr("--loglevel"));
    EXPECT_THAT(result.err + result.out, Not(HasSubstr("probe started")));
    EXPECT_EQ(get("probe:component:master"), "");
}

TEST_F(Runner, AServerDownAtTheStartEndsWithOneAndTheHintOnStandardOutput)
{
    // One server is down in each round while the other keeps running, which shows that the runner
    // needs both of them to start.
    for (const bool frameworkDown : {true, false}) {
        SCOPED_TRACE(frameworkDown ? "framework server down" : "persistence server down");
        // A new pair for each round, because the previous round has stopped one of its servers.
        servers = std::make_unique<RedisServers>();
        (frameworkDown ? servers->framework() : servers->persistence()).stop();
        const auto result = kx::testing::runProgram(probe({}));
        EXPECT_EQ(result.exitCode, 1);
        // The report is expected on standard output here, whereas the failures in the last test of
        // this file are looked for on standard error.
        EXPECT_THAT(result.out, HasSubstr("libTarvelZOL: Caught comm exception '"));
        EXPECT_THAT(result.out, HasSubstr("' are the both redis servers running ?"));
    }
}

TEST_F(Runner, ALostServerWhileRunningEndsWithOne)
{
    ChildProcess process(probe({}));
    ASSERT_TRUE(masterIs("probe", "true")) << process.stderrText();
    servers->framework().stop();
    // The process has to notice the loss by itself, so it gets up to 30 seconds. Its keys can't be
    // checked afterwards, as the server that held them is down.
    EXPECT_EQ(process.waitExit(std::chrono::seconds(30)), 1) << process.stderrText();
}

TEST_F(Runner, AWorkerThatFailsEndsTheProcessWithOne)
{
    // There is no wait for the master key: the process ends by itself and its key may be gone
    // before a poll sees it.
    ChildProcess process(probe({"--fail-worker"}));
    EXPECT_EQ(process.waitExit(std::chrono::seconds(30)), 1) << process.stderrText();
    EXPECT_THAT(process.stderrText(), HasSubstr("probe worker failed"));
    // It stopped in order: the component's keys are gone.
    EXPECT_EQ(get("probe:component:master"), "");
}

TEST_F(Runner, EveryKindOfFailureIsLoggedAndEndsWithOne)
{
    // The argument given to --fail, and the pieces of text that must then appear on standard
    // error.
    struct Case
    {
        std::string kind;
        std::vector<std::string> lines;
    };
    // The pieces leave out the text between them, so a message may carry more detail. The last
    // kind is a thrown object that is no std::exception and so has no message to print.
    const std::vector<Case> cases = {
        {"comm",
         {"libTarvelZOL: Caught comm exception '", "probe lost its server", "' are the both redis servers running ?"}},
        {"system", {"libTarvelZOL: Caught system exception '", "probe could not start"}},
        {"option", {"libTarvelZOL: tarvel::system::program_options::invalid_option_value '", "sideways"}},
        {"std", {"libTarvelZOL: std::exception 'probe broke'"}},
        {"other", {"libTarvelZOL: Got exception not derived from std::exception. No idea what happened"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const auto result = kx::testing::runProgram(probe({"--fail", c.kind}));
        EXPECT_EQ(result.exitCode, 1);
        for (const auto& line : c.lines) {
            EXPECT_THAT(result.err, HasSubstr(line));
        }
        // Besides its text, each failure must be logged at error level.
        EXPECT_THAT(result.err, HasSubstr("[error"));
        // Nothing of the component stays behind.
        EXPECT_EQ(get("probe:component:master"), "");
    }
}

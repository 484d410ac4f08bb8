/*
 * Runs real programs through executeCommand and checks arguments, captured output, exit codes and
 * error texts, then tests the SysCommand layer above it. There are two call forms: program plus
 * argument list, where each argument stays as it is, and one fixed text, which is split at blanks
 * outside quotes. The process tests cover the cases where a runner could hang or mix up state:
 * full pipes, inherited output, blocked signals and parallel calls. The SysCommand tests mostly
 * use a recording executor, so they see the final program and arguments without starting anything.
 */
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include "kx/testing/Env.h"
#include "kx/testing/SandboxRoot.h"
#include "tarvel/system/Command.h"
#include "tarvel/system/ExecuteCommand.h"
#include "tarvel/system/test/LoggingFixture.h"

using namespace std::chrono_literals;
using kx::testing::ScopedEnv;
using tarvel::system::executeCommand;
using tarvel::system::ExecuteResult;
using tarvel::system::splitCommandLine;
using tarvel::system::utils::CommandFactory;
using tarvel::system::utils::SysCommand;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

using Args = std::vector<std::string>;

// Runs `work` on a thread of its own and fails instead of hanging when it
// does not finish in time (a pipe deadlock would otherwise stop the test).
ExecuteResult withDeadline(std::function<ExecuteResult()> work, std::chrono::seconds deadline = 60s)
{
    // A future from a packaged_task does not wait in its destructor, unlike one from std::async.
    // That lets this function return after the deadline while the detached thread is still stuck.
    std::packaged_task<ExecuteResult()> task(std::move(work));
    auto result = task.get_future();
    std::thread(std::move(task)).detach();
    if (result.wait_for(deadline) != std::future_status::ready) {
        ADD_FAILURE() << "executeCommand did not return within " << deadline.count() << " s";
        // The failure is already recorded; the default result only gives the caller something to
        // compare.
        return {};
    }
    return result.get();
}

} // namespace

TEST(ExecuteCommand, EveryArgumentArrivesUnchangedAsOne)
{
    // printf repeats its format for each remaining argument, so seven arguments give seven
    // bracketed lines, the last one empty. With a shell in between, $HOME and * would be expanded
    // and the quotes would vanish.
    const auto result = executeCommand("printf", Args{"[%s]\n", "a b | c", "$HOME", "*", "'q'", "\"d\"", "x;y", ""});
    EXPECT_EQ(result, (ExecuteResult{0, "[a b | c]\n[$HOME]\n[*]\n['q']\n[\"d\"]\n[x;y]\n[]\n", ""}));
}

TEST(ExecuteCommand, CapturesBothStreamsSeparatelyWithTheExitCode)
{
    const auto result = executeCommand("/bin/sh", Args{"-c", "printf out; printf err >&2; exit 3"});
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.stdOut, "out");
    EXPECT_EQ(result.stdErr, "err");
}

TEST(ExecuteCommand, MegabytesOnBothStreamsDoNotDeadlock)
{
    // Standard error first: a reader that waited for the end of standard
    // output first would leave the child blocked on a full error pipe.
    const std::string script = "head -c 1048576 /dev/zero | tr '\\0' e >&2;"
                               "head -c 1048576 /dev/zero | tr '\\0' o; exit 7";
    // Each stream carries 1 MiB, far more than a Linux pipe holds by default (64 KiB). The zero
    // bytes become 'e' on one stream and 'o' on the other, so swapped or mixed streams would show.
    const auto result = withDeadline([&] { return executeCommand("/bin/sh", Args{"-c", script}); });
    EXPECT_EQ(result.exitCode, 7);
    EXPECT_EQ(result.stdOut, std::string(1048576, 'o'));
    EXPECT_EQ(result.stdErr, std::string(1048576, 'e'));
}

TEST(ExecuteCommand, MissingProgramIsAClearError)
{
    const auto byName = executeCommand("kx-no-such-program", Args{"--flag", "x"});
    // A program that ran reports 0 to 255 as its exit status, so -1 can only mean that it was not
    // started.
    EXPECT_EQ(byName.exitCode, -1);
    EXPECT_EQ(byName.stdOut, "");
    EXPECT_THAT(byName.stdErr, StartsWith("kx-no-such-program --flag x: "));
    EXPECT_THAT(byName.stdErr, HasSubstr("not found"));

    // A name with a slash is not searched in PATH, so the error is the system's own text for a
    // missing file.
    const auto byPath = executeCommand("/nonexistent/kx-program", Args{});
    EXPECT_EQ(byPath.exitCode, -1);
    EXPECT_EQ(byPath.stdOut, "");
    EXPECT_THAT(byPath.stdErr, StartsWith("/nonexistent/kx-program: "));
    EXPECT_THAT(byPath.stdErr, HasSubstr("No such file or directory"));

    // In the text form the error begins with the command as it was written, quotes included.
    const auto text = executeCommand("kx-no-such-program a \"b c\"");
    EXPECT_EQ(text.exitCode, -1);
    EXPECT_THAT(text.stdErr, StartsWith("kx-no-such-program a \"b c\": "));
}

TEST(ExecuteCommand, NeverLooksInTheWorkingDirectory)
{
    kx::testing::TempDir dir;
    const std::string probe = dir.file("kx-cwd-probe");
    {
        // The inner block closes the script before it is run; Linux refuses to execute a file that
        // is still open for writing.
        std::ofstream script(probe);
        script << "#!/bin/sh\necho from-working-directory\n";
    }
    std::filesystem::permissions(probe, std::filesystem::perms::owner_all);
    // The working directory belongs to the whole process, so it is put back at the end for the
    // tests that follow.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    {
        // Empty and relative PATH entries both mean the working directory.
        ScopedEnv path("PATH", ":.:/usr/bin:/bin");
        // Both call forms are checked, because each has to find the program by name.
        EXPECT_EQ(executeCommand("kx-cwd-probe", Args{}).exitCode, -1);
        EXPECT_EQ(executeCommand("kx-cwd-probe").exitCode, -1);
        // Naming it is the caller's choice.
        EXPECT_EQ(executeCommand("./kx-cwd-probe", Args{}), (ExecuteResult{0, "from-working-directory\n", ""}));
        // PATH still works.
        EXPECT_EQ(executeCommand("printf", Args{"ok"}).stdOut, "ok");
    }
    std::filesystem::current_path(previous);
}

TEST(ExecuteCommand, InputIsEmptyAndSignalsGiveTheirNumber)
{
    // cat ends only when its input ends. If the child inherited an open terminal or pipe, it would
    // wait there, hence the deadline.
    EXPECT_EQ(withDeadline([] { return executeCommand("cat", Args{}); }), (ExecuteResult{0, "", ""}));
    // The shell kills itself. The result is the bare signal number, 15, and not 143 (128 + 15) as
    // a shell would report it.
    EXPECT_EQ(executeCommand("/bin/sh", Args{"-c", "kill -TERM $$"}).exitCode, SIGTERM);
}

TEST(ExecuteCommand, ReturnsWhenTheProgramEndsEvenIfABackgroundChildKeepsItsOutput)
{
    const auto started = std::chrono::steady_clock::now();
    const auto result = withDeadline([] {
        // The background sleep inherits both output pipes and keeps them open for 60 seconds, so
        // waiting for end of file would take that long. The shell prints the sleeper's process id
        // on standard output for the cleanup below.
        return executeCommand("/bin/sh", Args{"-c", "sleep 60 & echo $!; echo done >&2"});
    });
    // Half the sleeper's time: slow machines still pass, but a call that waited for the sleeper
    // does not.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.stdErr, "done\n");
    const int sleeper = std::atoi(result.stdOut.c_str());
    // Must hold before the kill below: atoi gives 0 for text without a number, and kill with
    // process id 0 would hit the test's own process group.
    ASSERT_GT(sleeper, 0) << result.stdOut;
    ::kill(sleeper, SIGKILL);
}

TEST(ExecuteCommand, ProgramsStartWithNoSignalBlocked)
{
    // The process frame blocks SIGPIPE in every thread.
    sigset_t pipe;
    sigset_t previous;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    // A signal mask survives both fork and exec, so without a reset the child would start with
    // SIGPIPE blocked too.
    pthread_sigmask(SIG_BLOCK, &pipe, &previous);
    // grep reads its own status file. The mask is a hexadecimal bit set in which signal n is bit n
    // - 1, so a blocked SIGPIPE (13) would show as 0000000000001000.
    const auto result = executeCommand("grep", Args{"^SigBlk:", "/proc/self/status"});
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    EXPECT_EQ(result.stdOut, "SigBlk:\t0000000000000000\n");
}

TEST(ExecuteCommand, ManyThreadsRunProgramsAtOnce)
{
    std::vector<std::future<bool>> runs;
    for (int t = 0; t < 8; ++t) {
        // launch::async forces a real thread for each run. The thread number is copied, since the
        // loop goes on changing t.
        runs.push_back(std::async(std::launch::async, [t] {
            for (int i = 0; i < 10; ++i) {
                // Each text, such as "3:7", is used once among the 80 runs, so output that reached
                // the wrong caller would be noticed.
                const std::string text = std::to_string(t) + ":" + std::to_string(i);
                if (executeCommand("printf", Args{"%s", text}) != ExecuteResult{0, text, ""}) {
                    return false;
                }
            }
            return true;
        }));
    }
    for (auto& run : runs) {
        EXPECT_TRUE(run.get());
    }
}

TEST(ExecuteCommand, FixedTextFormSplitsAtBlanksOutsideQuotes)
{
    // The words are printf, [%s], a b and c|d. The bar is an ordinary character here, because no
    // shell reads the text.
    EXPECT_EQ(executeCommand("printf [%s] \"a b\" c|d"), (ExecuteResult{0, "[a b][c|d]", ""}));

    struct Case
    {
        std::string text;
        std::vector<std::string> words;
    };
    // A backslash before a quote makes it a plain character, inside and outside quotes. A pair of
    // quotes with nothing between them is one empty word, while an empty text has no words at all.
    const Case cases[] = {
        {"ls -l /tmp", {"ls", "-l", "/tmp"}},
        {"  a   b  ", {"a", "b"}},
        {"\"a b\" c", {"a b", "c"}},
        {"say \\\"hi\\\"", {"say", "\"hi\""}},
        {"\"x \\\"y\\\" z\"", {"x \"y\" z"}},
        {"--opt=\"a b\"", {"--opt=\"a b\""}}, // only a word enclosed in quotes loses them
        {"\"\"", {""}},
        {"a|b > c", {"a|b", ">", "c"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(splitCommandLine(c.text), c.words);
    }
}

TEST(ExecuteResult, PrintsAndCompares)
{
    std::ostringstream text;
    text << ExecuteResult{0, "a", ""};
    EXPECT_EQ(text.str(), "Exitcode: 0 | StdOut: a | StdErr: ");
    EXPECT_EQ((ExecuteResult{1, "a", "b"}), (ExecuteResult{1, "a", "b"}));
    // Each unequal pair differs in a single field, so a comparison that skipped one of the three
    // would fail here.
    EXPECT_NE((ExecuteResult{1, "a", "b"}), (ExecuteResult{2, "a", "b"}));
    EXPECT_NE((ExecuteResult{1, "a", "b"}), (ExecuteResult{1, "x", "b"}));
    EXPECT_NE((ExecuteResult{1, "a", "b"}), (ExecuteResult{1, "a", "x"}));
}

namespace {

// Stands in for the real executor: it notes the program and arguments of the latest call and
// returns a fixed result without starting a process.
struct Recorder
{
    std::string program;
    std::vector<std::string> arguments;

    SysCommand::Executor executor()
    {
        // The function holds a pointer to this Recorder, so the Recorder must outlive every
        // SysCommand that uses it.
        return [this](const std::string& p, const std::vector<std::string>& a) {
            program = p;
            arguments = a;
            return ExecuteResult{0, "recorded", ""};
        };
    }
};

} // namespace

TEST(SysCommand, AppendsTheCallArgumentsToItsFixedCommand)
{
    // Created before the first call, because the test also looks for the logged command line.
    tarvel::system::test::LoggingFixture log;
    Recorder recorder;
    const SysCommand ls("ls", recorder.executor());

    // An empty text must add no argument, not one empty argument.
    EXPECT_EQ(ls.execute(std::string()).stdOut, "recorded");
    EXPECT_EQ(recorder.program, "ls");
    EXPECT_TRUE(recorder.arguments.empty());

    // The text form is split, so this one string arrives as two arguments.
    ls.execute(std::string("-l /tmp"));
    EXPECT_THAT(recorder.arguments, ElementsAre("-l", "/tmp"));
    EXPECT_NE(log.output().find("libTarvelSystem: call system command: 'ls -l /tmp'\n"), std::string::npos)
        << log.output();

    // Outside text goes in the vector form and stays one argument.
    const SysCommand restart("systemctl restart", recorder.executor());
    restart.execute(Args{"unit; reboot"});
    EXPECT_EQ(recorder.program, "systemctl");
    EXPECT_THAT(recorder.arguments, ElementsAre("restart", "unit; reboot"));

    // Program and fixed arguments can also be given apart; the call's arguments still go last.
    const SysCommand explicitForm("/usr/bin/env", Args{"-i"}, recorder.executor());
    explicitForm.execute(Args{"A=1", "true"});
    EXPECT_EQ(recorder.program, "/usr/bin/env");
    EXPECT_THAT(recorder.arguments, ElementsAre("-i", "A=1", "true"));
}

TEST(SysCommand, DefaultExecutorRunsTheProgramAndExecutorErrorsPassOn)
{
    // With no executor given, the real program runs. "ls -d /" names the directory itself, so its
    // output is the same on each machine, and both call forms must agree.
    const SysCommand ls("ls");
    EXPECT_EQ(ls.execute(std::string("-d /")), (ExecuteResult{0, "/\n", ""}));
    EXPECT_EQ(ls.execute(Args{"-d", "/"}), (ExecuteResult{0, "/\n", ""}));

    // An exception from the executor must reach the caller, not be turned into an ExecuteResult.
    const SysCommand failing("x", [](const std::string&, const Args&) -> ExecuteResult {
        throw std::runtime_error("executor failed");
    });
    EXPECT_THROW(failing.execute(Args{}), std::runtime_error);

    // The factory's text gives the program printf and the format %s-%s. The two call arguments
    // fill the format, and the blank in "a b" does not split it, giving "a b-c".
    const auto printf = CommandFactory().create("printf %s-%s");
    EXPECT_EQ(printf->execute(Args{"a b", "c"}), (ExecuteResult{0, "a b-c", ""}));
}

// The process frame seen from outside: a probe program on the frame is
// started with command lines, environments and signals, and its output,
// log lines, files and exit code are checked.

#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kx/testing/ChildProcess.h"
#include "kx/testing/SandboxRoot.h"

using kx::testing::ChildProcess;
using kx::testing::RunResult;

namespace {

// Timestamp with six fractional digits and the blank after it. It is joined into larger patterns,
// so it carries no anchor of its own.
const std::string logPrefix = R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{6} )";

std::string probe()
{
    return ChildProcess::builtProgram("TarvelSystemFrameProbe");
}

// A clean environment for the frame: no level or root from the caller.
ChildProcess::Options frameEnv(std::map<std::string, std::string> env = {})
{
    ChildProcess::Options options;
    // Some tests set these same names again through env. They rely on a value in env winning over
    // the removal here.
    options.unsetEnv = {"KxLogLevel", "KxRootDir"};
    options.env = std::move(env);
    return options;
}

// Takes the arguments by value, so the program path can be put in front without changing the
// caller's list. With no --probe argument the probe waits for a stop, so a caller must pass
// another scenario or expect a stop that is already pending.
RunResult runProbe(std::vector<std::string> args, ChildProcess::Options options = frameEnv())
{
    args.insert(args.begin(), probe());
    return kx::testing::runProgram(args, std::move(options));
}

// Line feeds count as blanks too, so the column widths and line wrapping of the help text do not
// matter to the comparison.
std::string collapseBlanks(const std::string& text)
{
    return std::regex_replace(text, std::regex(R"(\s+)"), " ");
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The search goes on one character after each match, so overlapping matches count: "aa" is found
// twice in "aaa".
std::size_t count(const std::string& text, const std::string& needle)
{
    std::size_t n = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
        ++n;
    }
    return n;
}

const char* const helpHeading = "Orvel process allowed options:\n";

} // namespace

TEST(FrameProgram, HelpPrintsTheOptionsInOrderAndExitsWithoutRunning)
{
    const RunResult r = runProbe({"--help"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Searching backwards from position 0 can only match at the very start, so this is a "starts
    // with" test. Nothing may be printed before the heading.
    ASSERT_EQ(r.out.rfind(helpHeading, 0), 0u) << r.out;
    // Help is no failure: initialization completes, but the process is not running and one stop
    // request is left pending.
    EXPECT_TRUE(contains(r.out, "report running=0 initialized=1 failed=0 pending=1")) << r.out;
    // The default scenario prints this word once it runs, so its absence shows that the program
    // ended before its own work.
    EXPECT_FALSE(contains(r.out, "waiting"));
    EXPECT_EQ(r.err, "");

    // Option, value syntax with default and implicit value, description;
    // the program's own option first, "help" last.
    const std::string options = collapseBlanks(r.out);
    const std::vector<std::string> entries = {
        "--probe arg (=wait) scenario to run",
        "--loglevel [=arg(=debug)] (=info) allowed levels: trace debug info warning error fatal",
        "--logalways always print log",
        "--logsink [=arg(=console)] (=console) allowed sinks: console, file",
        "--logdir [=arg(=logs)] (=logs) directory where log files are stored default logs, ignored if "
        "logsink!=file, default to logs",
        "--logtitle [=arg(=TarvelSystemFrameProbe)] (=TarvelSystemFrameProbe) title of the logfile. Default is "
        "program name. Parameter is ignored if logsink!=file",
        "--logfile_rotationsize [=arg(=5)] (=5) Size of the logfile in MB which triggers rotation to a new file. "
        "Parameter is ignored if logsink!=file",
        "--logfile_maxsize [=arg(=100)] (=100) Max size of log (Sum of all rotated files) in MB. Parameter is "
        "ignored if logsink!=file",
        "--help this help message",
    };
    // Each search starts behind the previous match, so an entry that is present but out of order
    // is not found. The assertion inside the loop must end the test, because a position computed
    // from npos would be meaningless.
    std::size_t from = 0;
    for (const auto& entry : entries) {
        SCOPED_TRACE(entry);
        const auto at = options.find(entry, from);
        ASSERT_NE(at, std::string::npos) << options;
        from = at + entry.size();
    }
}

TEST(FrameProgram, InvalidLevelOrSinkPrintsHelpLeavesOneStopPendingAndFailsTheStart)
{
    struct Row
    {
        const char* name;
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        // Compared as the tail of the report line. A refused level leaves 5, the number that
        // --loglevel=panic gives in the level test below; a refused sink leaves 4, the number for
        // error.
        std::string level; // level in force afterwards
    };
    // An empty KxLogLevel is not the same as an unset one: unset gives info, empty is refused.
    // Level names are case-sensitive, so INFO is refused as well.
    const Row rows[] = {
        {"loglevel fatal", {"--loglevel=fatal"}, {}, "level=5"},
        {"loglevel unknown", {"--loglevel", "verbose"}, {}, "level=5"},
        {"KxLogLevel empty", {}, {{"KxLogLevel", ""}}, "level=5"},
        {"KxLogLevel unknown", {}, {{"KxLogLevel", "INFO"}}, "level=5"},
        {"logsink syslog", {"--logsink=syslog"}, {}, "level=4"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const RunResult r = runProbe(row.args, frameEnv(row.env));
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out.rfind(helpHeading, 0), 0u) << r.out;
        // The help text is printed once, although the bad value is noticed at initialization and
        // the start fails later.
        EXPECT_EQ(count(r.out, helpHeading), 1u);
        // The process counts as running and failed at the same time. The program therefore still
        // reaches its wait, and only the pending stop keeps it from blocking there.
        EXPECT_TRUE(contains(r.out, "report running=1 initialized=1 failed=1 pending=1 " + row.level)) << r.out;
        // The pending stop ends the program's wait at once, and it was the only one.
        EXPECT_TRUE(contains(r.out, "waiting\nstopped sig=0 pending=0\n")) << r.out;
    }
}

TEST(FrameProgram, InvalidSinkIsReportedAtLevelError)
{
    // The refused sink leaves level error in force, so a message at exactly that level still gets
    // through.
    const RunResult r = runProbe({"--logsink=syslog"});
    // No sink is running yet, so the logging library's own output shows it.
    EXPECT_TRUE(std::regex_search(r.out + r.err,
                                  std::regex(R"(\[error\]\s+libTarvelSystem: syslog is not a valid log sink\n)")))
        << r.out << r.err;
}

TEST(FrameProgram, ValueThatDoesNotConvertLeavesInitWithTheOptionError)
{
    // Unlike an unknown level or sink name, text that is no number fails while the options are
    // parsed. The exception leaves init, so the report shows initialized=0 and the probe exits
    // with 3 instead of 1.
    const RunResult r = runProbe({"--logfile_maxsize=lots"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_TRUE(contains(r.out, "init threw: the argument ('lots') for option '--logfile_maxsize' is invalid")) << r.out;
    EXPECT_TRUE(contains(r.out, "failed=1 running=0 initialized=0")) << r.out;
}

TEST(FrameProgram, LevelComesFromTheOptionElseKxLogLevelElseInfo)
{
    struct Row
    {
        const char* name;
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        std::string report;
    };
    // The numbers run from 1 for debug to 5 for panic, with info at 2. The default flag tells
    // whether --loglevel was given, not whether the level is info: with KxLogLevel=debug the level
    // is 1 and default stays 1. A bare --loglevel takes its implicit value debug, which gives
    // level 1 with default=0.
    const Row rows[] = {
        {"nothing", {}, {}, "level=2 default=1 always=0"},
        {"KxLogLevel debug", {}, {{"KxLogLevel", "debug"}}, "level=1 default=1 always=0"},
        {"option wins", {"--loglevel=warning"}, {{"KxLogLevel", "debug"}}, "level=3 default=0 always=0"},
        {"option as next word", {"--loglevel", "error"}, {}, "level=4 default=0 always=0"},
        {"option without value", {"--loglevel"}, {}, "level=1 default=0 always=0"},
        {"panic by name", {"--loglevel=panic"}, {}, "level=5 default=0 always=0"},
        {"logalways", {"--logalways"}, {}, "level=2 default=1 always=1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> args = row.args;
        // The default scenario would wait for a stop that nobody sends here; emit writes its log
        // lines and ends.
        args.push_back("--probe=emit");
        const RunResult r = runProbe(args, frameEnv(row.env));
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_TRUE(contains(r.out, "report running=1 initialized=1 failed=0 pending=0 " + row.report)) << r.out;
    }
}

TEST(FrameProgram, LogsToTheConsoleAtInfoByDefault)
{
    const RunResult r = runProbe({"--probe=emit"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_FALSE(contains(r.err, "emitted trace"));
    EXPECT_FALSE(contains(r.err, "emitted debug"));
    EXPECT_EQ(count(r.err, "probe: emitted info\n"), 1u) << r.err;
    // The console pads level names to seven characters, the length of "warning", so info is
    // followed by three blanks. The leading group ties the match to the start of a line.
    const std::regex infoLine("(^|\n)" + logPrefix + R"(\[info   \] \[0x[0-9a-f]+\] probe: emitted info\n)");
    EXPECT_TRUE(std::regex_search(r.err, infoLine)) << r.err;
    // A message logged at panic carries the name fatal in the output.
    const std::regex panicLine(logPrefix + R"(\[fatal  \] \[0x[0-9a-f]+\] probe: emitted panic\n)");
    EXPECT_TRUE(std::regex_search(r.err, panicLine)) << r.err;
    // Console logging goes to stderr, which leaves stdout to the program's own report.
    EXPECT_FALSE(contains(r.out, "emitted"));
}

TEST(FrameProgram, FileLoggingUnderTheSandboxContinuesTheCounter)
{
    kx::testing::SandboxRoot sandbox;
    // The existing file has counter 3 in its name. The new log must look at what is in the
    // directory and continue with 4, not start again or reuse the old file.
    sandbox.writeFile("/var/log/probe/abc_000003_20200101_000000.log", "old\n");
    // KxRootDir moves absolute paths below the sandbox, so the --logdir value given to the probe
    // stays a plain /var/log/probe.
    ChildProcess::Options options = frameEnv({{"KxRootDir", sandbox.path()}});
    const RunResult r =
        runProbe({"--logsink=file", "--logdir=/var/log/probe", "--logtitle=abc", "--probe=emit"}, options);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    // The file sink replaces the console sink; a line that went to both would show up here.
    EXPECT_EQ(r.err, "");

    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(sandbox.inside("/var/log/probe"))) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no defined order. The counter is zero-padded, so sorting by name
    // puts 000003 before 000004.
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "abc_000003_20200101_000000.log");
    ASSERT_TRUE(std::regex_match(names[1], std::regex(R"(abc_000004_\d{8}_\d{6}\.log)"))) << names[1];

    const std::string content = sandbox.readFile("/var/log/probe/" + names[1]);
    EXPECT_FALSE(contains(content, "emitted debug"));
    // The file format differs from the console format: the level is not padded and two blanks
    // separate the fields.
    EXPECT_TRUE(std::regex_search(content, std::regex("^" + logPrefix +
                                                      R"(\[info\]  \[0x[0-9a-f]+\]  probe: emitted info\n)")))
        << content;
}

TEST(FrameProgram, SigtermAndSigintStopWithTheSignalLine)
{
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        ChildProcess child({probe()}, frameEnv());
        // Wait for this word before sending: a signal that arrives before the handlers are
        // installed would have its default effect and kill the child.
        ASSERT_TRUE(child.waitForOutput("waiting")) << child.stdoutText() << child.stderrText();
        child.signal(sig);
        // A stop by signal is a normal end with exit code 0, not 128 plus the signal number.
        EXPECT_EQ(child.waitExit(), 0);
        const std::string number = std::to_string(sig);
        // The signal's number is kept until the wait returns, for example sig=15 for SIGTERM, and
        // the one stop request has been used up by then.
        EXPECT_TRUE(contains(child.stdoutText(), "stopped sig=" + number + " pending=0\n")) << child.stdoutText();
        EXPECT_TRUE(std::regex_search(child.stderrText(),
                                      std::regex(R"(\[info   \] \[0x[0-9a-f]+\] libTarvelSystem: Received signal ')" +
                                                 number + R"(', quitting\n)")))
            << child.stderrText();
    }
}

TEST(FrameProgram, StopWithoutSignalLogsNoSignalLine)
{
    // The scenario requests its own stop. The number stays 0, and that is what keeps the signal
    // line out of the log.
    const RunResult r = runProbe({"--probe=stopself"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(contains(r.out, "stopped sig=0 pending=0\n")) << r.out;
    EXPECT_FALSE(contains(r.err, "Received signal")) << r.err;
}

TEST(FrameProgram, SighupChangesNothing)
{
    // Sent from outside: the program survives it and stops on the SIGTERM
    // that follows (a default SIGHUP would end it with 128 + 1).
    ChildProcess child({probe()}, frameEnv());
    ASSERT_TRUE(child.waitForOutput("waiting"));
    child.signal(SIGHUP);
    child.signal(SIGTERM);
    EXPECT_EQ(child.waitExit(), 0) << child.stderrText();
    // The number is that of SIGTERM, so the earlier SIGHUP neither ended the wait nor was recorded
    // as the stopping signal.
    EXPECT_TRUE(contains(child.stdoutText(), "stopped sig=15 pending=0\n")) << child.stdoutText();

    // Inside: an empty handler (not SIG_IGN, which started programs would
    // inherit), no stop request, no signal number.
    const RunResult r = runProbe({"--probe=signals"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(contains(r.out, "handlers INT=signalHandler TERM=signalHandler HUP=emptySignalHandler\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "after SIGHUP running=1 pending=0 sig=0\n")) << r.out;
}

TEST(FrameProgram, SigpipeIsBlockedSoWritesToClosedPeersFail)
{
    const RunResult r = runProbe({"--probe=signals"});
    EXPECT_EQ(r.exitCode, 0) << "128 + 13 is a death by SIGPIPE";
    EXPECT_TRUE(contains(r.out, "main pipe=EPIPE socket=EPIPE blocked=1\n")) << r.out;
    // A new thread inherits the signal mask of the thread that creates it. A write to a closed
    // pipe or socket then returns EPIPE in both threads and does not end the process.
    EXPECT_TRUE(contains(r.out, "thread pipe=EPIPE socket=EPIPE blocked=1\n")) << r.out;
}

TEST(FrameProgram, ExceptionsOfProtectedThreadsAreLoggedAtShutdownInOrder)
{
    const RunResult r = runProbe({"--probe=protected"});
    EXPECT_EQ(r.exitCode, 1);
    // Each of the three failing threads adds one stop request, so the process is no longer running
    // and three requests are pending.
    EXPECT_TRUE(contains(r.out, "after threads running=0 pending=3\n")) << r.out;

    const std::string info = R"(\[info   \] \[0x[0-9a-f]+\] libTarvelSystem: )";
    const std::string error = R"(\[error  \] \[0x[0-9a-f]+\] libTarvelSystem: )";
    // Three notices come first, one per thread as it fails. The details follow at shutdown in list
    // order, each in its own form: the library's exception with its multi-line diagnostic text, a
    // std::exception with what(), and an untyped one without any text. A dot does not match a line
    // feed here, so each wildcard stays within its line.
    const std::regex sequence(
        "^(" + logPrefix + info + "got uncaught exception\n){3}" +
        logPrefix + info + "Shutting down the process, '3' exceptions in the list\n" +
        logPrefix + error + R"(Got uncaught tarvel::system::Exception: .*FrameProbe\.cpp\(\d+\): Throw in function .*\n)" +
        R"(Dynamic exception type: boost::wrapexcept<tarvel::system::RuntimeError>\n)" +
        R"(std::exception::what: std::exception\n)" +
        R"(\[tarvel::system::tagErrorMessage\*\] = first failure\n)" +
        logPrefix + error + "Got uncaught std::exception: second failure\n" +
        logPrefix + error + "Got untyped exception\n$");
    // The whole of stderr must match, so an additional line before, between or after these fails
    // the test.
    EXPECT_TRUE(std::regex_match(r.err, sequence)) << r.err;
}

TEST(FrameProgram, LoggingFixtureKeepsACommandLineLevelAndLeavesNoSinkBehind)
{
    struct Row
    {
        std::vector<std::string> args;
        bool debugCaptured;
        std::string levelAfter;
    };
    // Without --loglevel the fixture opens the level far enough for debug and puts back 2 (info)
    // afterwards. A level from the command line stays in force during the capture too, so with
    // warning the debug line is missing and the level remains 3.
    const Row rows[] = {
        {{"--probe=fixture"}, true, "level after fixture=2\n"},
        {{"--probe=fixture", "--loglevel=warning"}, false, "level after fixture=3\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args.back());
        const RunResult r = runProbe(row.args);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(contains(r.out, "] probe: captured debug\n"), row.debugCaptured) << r.out;
        EXPECT_TRUE(contains(r.out, "] probe: captured warning\n")) << r.out;
        EXPECT_TRUE(contains(r.out, row.levelAfter)) << r.out;
        // Nothing reaches the console once the capture has ended, not even
        // through the logging library's fallback to stdout.
        EXPECT_FALSE(contains(r.out + r.err, "after the fixture")) << r.out << r.err;
        // The captured lines show up on stdout only; on stderr they would have slipped past the
        // capture to the console.
        EXPECT_FALSE(contains(r.err, "captured")) << r.err;
    }
}

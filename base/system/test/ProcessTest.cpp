// The process frame within this test process: lifecycle, stop requests,
// signals raised in the process, late options, protected runs and the log
// capture. Every test initialises the frame with the same command line (the
// frame keeps the first stored option values) and shuts it down again.

#include "tarvel/system/Process.h"

#include <csignal>
#include <cstdlib>
#include <functional>
#include <future>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "tarvel/system/Log.h"
#include "tarvel/system/ProtectedRun.h"
#include "tarvel/system/test/LoggingFixture.h"

namespace po = boost::program_options;
namespace detail = tarvel::system::log::detail;
using namespace tarvel::system;

namespace {

// The first test expects logtitle to be frameTest, the last component of the path in argv[0].
// --logalways is why alwaysLog() is true in these tests. --late=7 names an option that no one has
// registered when init runs, so init has to accept it; a later test registers it and then reads
// the 7.
const char* g_argv[] = {"/usr/bin/frameTest", "--late=7", "--logalways"};
constexpr int g_argc = 3;

// Reads the count of unconsumed stop requests without taking one. If sem_getvalue fails, value
// stays -1, which matches none of the expected counts.
int pendingStops()
{
    int value = -1;
    sem_getvalue(&g_QuitSemaphore, &value);
    return value;
}

// The search resumes one character after each match, so overlapping matches count too: "aa" occurs
// twice in "aaa".
std::size_t count(const std::string& text, const std::string& needle)
{
    std::size_t n = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
        ++n;
    }
    return n;
}

// Waits in another thread, so that a lost stop request fails the test
// instead of hanging it.
bool waitForStopReturns()
{
    // The explicit launch policy matters: a deferred task would not start until waited for, and
    // wait_for would report deferred instead of ready.
    auto waited = std::async(std::launch::async, [] { Process::get().waitForStop(); });
    if (waited.wait_for(std::chrono::seconds(20)) == std::future_status::ready) {
        return true;
    }
    // A future from std::async blocks in its destructor until the task ends, so returning without
    // this extra stop would hang the test after all.
    Process::get().stop(); // release the waiter
    waited.wait();
    return false;
}

// Holds the guard whose release shuts the frame down. Tests may reset or replace m_guard
// themselves; TearDown then resets an empty pointer or the newer guard.
class Frame : public ::testing::Test
{
protected:
    void SetUp() override { m_guard = Process::get().init(g_argc, g_argv); }
    void TearDown() override { m_guard.reset(); }

    std::shared_ptr<ScopedProcessShutdown<Process>> m_guard;
};

} // namespace

TEST_F(Frame, InitStartsRunningWithTheDefaultLevelAndShutdownEndsIt)
{
    auto& process = Process::get();
    EXPECT_TRUE(process.isInitialized());
    EXPECT_TRUE(process.isRunning());
    EXPECT_FALSE(process.startFailed());
    EXPECT_EQ(pendingStops(), 0);
    EXPECT_EQ(detail::getLogLevel(), detail::logLevel::info);
    EXPECT_TRUE(detail::isDefaultLogLevel());
    EXPECT_TRUE(detail::alwaysLog());
    EXPECT_EQ(process.programOptions()["logtitle"].as<std::string>(), "frameTest");

    // The fixture holds the sole reference, so shutdown runs inside this call and the next lines
    // see its result.
    m_guard.reset();
    EXPECT_FALSE(process.isInitialized());
    EXPECT_TRUE(process.isRunning()); // shutdown leaves the running flag
}

TEST_F(Frame, SecondInitChangesNothingButItsGuardShutsDown)
{
    auto& process = Process::get();
    // A stop before the second init leaves the flag false and the count at 1. A fresh init would
    // show true and 0, so a repeated initialisation could not go unnoticed.
    process.stop();
    auto second = process.init(g_argc, g_argv);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, m_guard);
    EXPECT_FALSE(process.isRunning()); // not set again
    EXPECT_EQ(pendingStops(), 1);      // semaphore not initialised again

    // m_guard is still alive here, so TearDown releases another guard on a frame that is already
    // down.
    second.reset();
    EXPECT_FALSE(process.isInitialized());
}

TEST_F(Frame, InitAfterShutdownRunsAgainButRegistersNoOptionTwice)
{
    auto& process = Process::get();
    m_guard.reset();
    m_guard = process.init(g_argc, g_argv);
    EXPECT_TRUE(process.isInitialized());
    EXPECT_TRUE(process.isRunning());
    EXPECT_EQ(detail::getLogLevel(), detail::logLevel::info);

    std::ostringstream help;
    process.printHelp(help);
    // The trailing space ends the option name, so a longer option that starts with the same
    // letters is not counted.
    for (const char* option : {"--help ", "--loglevel ", "--logfile_maxsize "}) {
        SCOPED_TRACE(option);
        EXPECT_EQ(count(help.str(), option), 1u) << help.str();
    }
}

TEST_F(Frame, EveryStopIsCountedAndEachWaitConsumesOne)
{
    auto& process = Process::get();
    process.stop();
    process.stop();
    EXPECT_FALSE(process.isRunning());
    EXPECT_EQ(pendingStops(), 2);
    EXPECT_TRUE(waitForStopReturns());
    EXPECT_TRUE(waitForStopReturns());
    EXPECT_EQ(pendingStops(), 0);
}

TEST_F(Frame, StopSignalsAreCountedAndLoggedOnEveryLaterWait)
{
    auto& process = Process::get();
    test::LoggingFixture capture;

    std::raise(SIGTERM); // the handler runs before raise returns
    EXPECT_EQ(g_SigNum.load(), SIGTERM);
    EXPECT_TRUE(process.isRunning()); // a signal leaves the flag set
    EXPECT_TRUE(waitForStopReturns());
    EXPECT_EQ(count(capture.output(), "libTarvelSystem: Received signal '15', quitting\n"), 1u);

    // A plain stop does not clear g_SigNum. It still holds SIGTERM, so this wait logs signal 15
    // again and the count grows from 1 to 2.
    process.stop();
    EXPECT_TRUE(waitForStopReturns());
    EXPECT_EQ(count(capture.output(), "libTarvelSystem: Received signal '15', quitting\n"), 2u);

    std::raise(SIGINT);
    EXPECT_TRUE(waitForStopReturns());
    EXPECT_EQ(count(capture.output(), "libTarvelSystem: Received signal '2', quitting\n"), 1u);

    // The default action of SIGHUP would end the test process. Here it neither replaces the
    // recorded SIGINT nor adds a stop request.
    std::raise(SIGHUP);
    EXPECT_EQ(g_SigNum.load(), SIGINT);
    EXPECT_EQ(pendingStops(), 0);
}

TEST_F(Frame, ProgramOptionsFindsAnOptionRegisteredAfterInit)
{
    auto& process = Process::get();
    // Registered once per process, also when the test is repeated.
    static bool registered = false;
    // Until the option is registered, late is absent from the options although --late=7 is on the
    // command line. Registering it is enough: the next programOptions() call finds the 7 without
    // another init.
    if (!registered) {
        EXPECT_EQ(process.programOptions().count("late"), 0u);
        process.addProgramOption("late", po::value<int>(), "registered after init");
        registered = true;
    }
    const auto& options = process.programOptions();
    ASSERT_EQ(options.count("late"), 1u);
    EXPECT_EQ(options["late"].as<int>(), 7);
    EXPECT_TRUE(options["loglevel"].defaulted());
}

TEST_F(Frame, ProtectedRunRecordsTheFailureStopsAndShutdownLogsIt)
{
    struct Row
    {
        const char* name;
        std::function<void()> f;
        std::string shutdownLine;
    };
    const std::string prefix = R"(\[error  \] \[0x[0-9a-f]+\] libTarvelSystem: )";
    // Calling an empty std::function throws std::bad_function_call, so that row takes the
    // std::exception path. The last row uses [\s\S]* because a dot does not match a newline in
    // this regex grammar and the exception's text may span lines.
    const Row rows[] = {
        {"int", [] { throw 42; }, prefix + "Got untyped exception\n"},
        {"std::runtime_error", [] { throw std::runtime_error("boom"); },
         prefix + "Got uncaught std::exception: boom\n"},
        {"empty function", std::function<void()>(), prefix + "Got uncaught std::exception: bad_function_call\n"},
        {"LogicError", [] { TARVEL_THROW(LogicError, "bad name"); },
         prefix + R"(Got uncaught tarvel::system::Exception: [\s\S]*\[tarvel::system::tagErrorMessage\*\] = bad name\n)"},
    };
    auto& process = Process::get();
    // Each row needs an init and a shutdown of its own, so the frame started by SetUp goes first.
    // No row waits for its stop, yet the count is 1 each time because every init starts it at 0
    // again.
    m_guard.reset();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto guard = process.init(g_argc, g_argv);
        test::LoggingFixture capture;

        protectedRun(row.f);
        EXPECT_NE(capture.output().find("[info   ]"), std::string::npos);
        EXPECT_NE(capture.output().find("libTarvelSystem: got uncaught exception\n"), std::string::npos);
        EXPECT_EQ(process.getExceptionList().getList().size(), 1u);
        EXPECT_FALSE(process.isRunning());
        EXPECT_EQ(pendingStops(), 1);

        // The guard must go explicitly while capture still records. At the end of the scope
        // capture would be destroyed before guard, and the shutdown lines would be lost to it.
        guard.reset();
        const std::string text = capture.output();
        std::smatch found;
        // The failure has to stand on the line right after the shutdown line; [^\n]* skips
        // whatever precedes its level field.
        const std::regex shutdownLines(
            "libTarvelSystem: Shutting down the process, '1' exceptions in the list\n[^\n]*" + row.shutdownLine);
        EXPECT_TRUE(std::regex_search(text, found, shutdownLines)) << text;
        EXPECT_TRUE(process.getExceptionList().getList().empty());
        EXPECT_FALSE(process.isInitialized());
    }
}

TEST_F(Frame, ProtectedRunOfAFunctionThatReturnsChangesNothing)
{
    auto& process = Process::get();
    int ran = 0;
    protectedRun([&ran] { ++ran; });
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(process.getExceptionList().getList().empty());
    EXPECT_TRUE(process.isRunning());
    EXPECT_EQ(pendingStops(), 0);
}

TEST_F(Frame, LoggingFixtureCapturesEveryLevelWithTheDefaultLevel)
{
    {
        test::LoggingFixture capture;
        EXPECT_TRUE(capture.logAlways());
        // The fixture lowers the level to trace while it lives, which lets the debug and trace
        // records through. After the inner scope the level is info again.
        EXPECT_EQ(detail::getLogLevel(), detail::logLevel::trace);
        TARVEL_LOG(debug, "probe", "a debug record");
        EXPECT_NE(capture.output().find("probe: a debug record\n"), std::string::npos);
        capture.reset();
        EXPECT_EQ(capture.output(), "");
        TARVEL_LOG(trace, "probe", "after reset");
        EXPECT_NE(capture.output().find("] probe: after reset\n"), std::string::npos);
    }
    EXPECT_EQ(detail::getLogLevel(), detail::logLevel::info);
}

TEST_F(Frame, ASecondLoggingFixtureTakesTheSinkOver)
{
    test::LoggingFixture first;
    TARVEL_LOG(info, "probe", "to the first");
    // From here on records go to the second fixture, while the first keeps the text it already
    // holds.
    test::LoggingFixture second;
    TARVEL_LOG(info, "probe", "to the second");
    EXPECT_NE(first.output().find("to the first"), std::string::npos);
    EXPECT_EQ(first.output().find("to the second"), std::string::npos);
    EXPECT_EQ(second.output().find("to the first"), std::string::npos);
    EXPECT_NE(second.output().find("to the second"), std::string::npos);
}

// ProcessEnvironment is not registered here. Its init would come first with a different command
// line, and the frame keeps the option values stored first.
int main(int argc, char** argv)
{
    // The frame takes its default level from here; a caller's setting must
    // not leak into the expectations.
    ::unsetenv("KxLogLevel");
    ::unsetenv("KxRootDir");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

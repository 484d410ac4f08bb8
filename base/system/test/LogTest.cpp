/*
 * Checks level names, the two level filters, the console layout and the stopping of the logger,
 * with a string stream in place of the console. A record has to pass the level in force, which
 * TARVEL_LOG tests before building the message, and then the separate core filter set through
 * impl. The StreamLog tests set a level, log, and read the result through text(), which flushes
 * first. Level and sink belong to the whole process, so each test has to leave them as it found
 * them.
 */
#include "tarvel/system/Log.h"
#include "tarvel/system/LogImpl.h"

#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace detail = tarvel::system::log::detail;
namespace impl = tarvel::system::log::impl;
using detail::logLevel;

namespace {

// A final line break adds no empty element, and empty text gives an empty vector, so the size
// equals the number of records as long as no message contains a line break.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        result.push_back(line);
    }
    return result;
}

// Console layout: time stamp, severity left-aligned in 7 characters, thread.
const std::string consoleStamp = R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{6} )";
const std::string threadId = R"(0x[0-9a-f]+)";

// A stream sink for one test; the level in force comes back at the end.
class StreamLog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_savedLevel = detail::getLogLevel();
        impl::startStreamLogging(m_text, true);
    }
    void TearDown() override
    {
        // Logging stops while m_text still exists; the fixture's members are destroyed only after
        // TearDown, so the sink never outlives its stream.
        impl::stopLogging();
        detail::setLogLevel(m_savedLevel);
    }
    // Without the flush, records still held by the logger could be missing from the stream. It is
    // also called after logging has stopped, so flushing without a sink must work.
    std::string text()
    {
        impl::flushLogger();
        return m_text.str();
    }

    std::stringstream m_text;
    logLevel m_savedLevel = logLevel::panic;
};

} // namespace

TEST(LogLevelNames, MapToLevelsAndRefuseOthers)
{
    const std::pair<const char*, logLevel> valid[] = {
        {"trace", logLevel::trace},     {"debug", logLevel::debug}, {"info", logLevel::info},
        {"warning", logLevel::warning}, {"error", logLevel::error}, {"panic", logLevel::panic},
    };
    for (const auto& [name, level] : valid) {
        SCOPED_TRACE(name);
        EXPECT_EQ(detail::toOrvelLogLevel(name), level);
    }
    // Names must match exactly, including case and blanks. "fatal" is refused although panic
    // records are printed under that name.
    for (const char* name : {"fatal", "", "INFO", "warn", "info "}) {
        SCOPED_TRACE(std::string("'") + name + "'");
        try {
            detail::toOrvelLogLevel(name);
            ADD_FAILURE() << "accepted";
        } catch (const std::out_of_range& e) {
            // "map::at" is the text libstdc++ gives when std::map::at finds no key, so this check
            // depends on that library.
            EXPECT_STREQ(e.what(), "map::at");
        }
    }
}

// The first checks need the untouched start value, so a test that runs earlier in this process
// must put the level back.
TEST(LogLevel, StartsAtPanicAndEnablesTheLevelInForceAndAbove)
{
    // Nothing in this binary initialises the frame: the start value holds.
    EXPECT_EQ(detail::getLogLevel(), logLevel::panic);
    EXPECT_TRUE(detail::isEnabled(logLevel::panic));
    EXPECT_FALSE(detail::isEnabled(logLevel::error));

    const logLevel all[] = {logLevel::trace,   logLevel::debug, logLevel::info,
                            logLevel::warning, logLevel::error, logLevel::panic};
    for (logLevel inForce : all) {
        detail::setLogLevel(inForce);
        EXPECT_EQ(detail::getLogLevel(), inForce);
        for (logLevel asked : all) {
            SCOPED_TRACE(std::to_string(static_cast<int>(inForce)) + " / " + std::to_string(static_cast<int>(asked)));
            // Relies on the enumerators rising with severity: with info in force, warning is
            // enabled and debug is not.
            EXPECT_EQ(detail::isEnabled(asked), static_cast<int>(asked) >= static_cast<int>(inForce));
        }
    }
    // Back to the start value, since this test has no fixture to restore it.
    detail::setLogLevel(logLevel::panic);
}

TEST(LogFlags, AreStoredAsGiven)
{
    // False comes last, so both flags are left at false for the tests that follow.
    for (bool value : {true, false}) {
        detail::alwaysLog(value);
        detail::isDefaultLogLevel(value);
        EXPECT_EQ(detail::alwaysLog(), value);
        EXPECT_EQ(detail::isDefaultLogLevel(), value);
    }
}

TEST_F(StreamLog, WritesTheConsoleLayoutWithAlignedSeverityNames)
{
    detail::setLogLevel(logLevel::trace);
    const std::pair<logLevel, const char*> rows[] = {
        {logLevel::trace, "trace  "}, {logLevel::debug, "debug  "},   {logLevel::info, "info   "},
        {logLevel::warning, "warning"}, {logLevel::error, "error  "}, {logLevel::panic, "fatal  "},
    };
    for (const auto& [level, severity] : rows) {
        std::ostringstream message;
        // The number written here is compared with the row index below, so the test also fixes the
        // values of the enumerators: trace is 0 and panic is 5.
        message << "record " << static_cast<int>(level);
        detail::log(level, "libTarvelSystem", std::move(message));
    }
    const auto written = lines(text());
    // Stops the test on a wrong count, since the loop below indexes written by row.
    ASSERT_EQ(written.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(written[i]);
        const std::regex layout("^" + consoleStamp + R"(\[)" + rows[i].second + R"(\] \[)" + threadId +
                                R"(\] libTarvelSystem: record )" + std::to_string(i) + "$");
        EXPECT_TRUE(std::regex_match(written[i], layout));
    }
}

TEST_F(StreamLog, DisabledLevelsProduceNothingAndDoNotBuildTheMessage)
{
    detail::setLogLevel(logLevel::info);
    int built = 0;
    // Counts its calls, which shows whether the macro evaluated its message argument. For a
    // disabled level it must not, so callers may put costly expressions there.
    auto build = [&built] {
        ++built;
        return "text";
    };
    TARVEL_LOG(trace, "tag", build());
    TARVEL_LOG(debug, "tag", build());
    EXPECT_EQ(built, 0);
    EXPECT_EQ(text(), "");

    // The message argument may be a whole chain of << operands; this one gives "text 42".
    TARVEL_LOG(info, "tag", build() << ' ' << 42);
    EXPECT_EQ(built, 1);
    const auto written = lines(text());
    ASSERT_EQ(written.size(), 1u);
    EXPECT_TRUE(std::regex_match(written[0], std::regex("^" + consoleStamp + R"(\[info   \] \[)" + threadId +
                                                        R"(\] tag: text 42$)")))
        << written[0];
}

TEST_F(StreamLog, CoreFilterAloneRejectsRecordsBelowIt)
{
    detail::setLogLevel(logLevel::trace);
    // The level in force lets both records through, so only the core filter can drop the warning.
    // The fixture does not restore this filter itself; later tests that expect info records rely
    // on the logger calls around them to lift it.
    impl::setLogLevel(logLevel::error);
    detail::log(logLevel::warning, "tag", std::ostringstream("dropped"));
    detail::log(logLevel::error, "tag", std::ostringstream("kept"));
    const auto written = lines(text());
    ASSERT_EQ(written.size(), 1u);
    EXPECT_NE(written[0].find("tag: kept"), std::string::npos);
}

TEST_F(StreamLog, RecordsOfSeveralThreadsNeverMixWithinALine)
{
    detail::setLogLevel(logLevel::info);
    constexpr int threads = 4;
    constexpr int perThread = 200;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // t is captured by value because the loop changes it while the workers run.
        workers.emplace_back([t] {
            for (int i = 0; i < perThread; ++i) {
                TARVEL_LOG(info, "worker", "thread " << t << " record " << i << " " << std::string(100, 'x'));
            }
        });
    }
    // All workers must be done before the stream is read, or the count of 4 * 200 = 800 lines
    // would not be reliable.
    for (auto& worker : workers) {
        worker.join();
    }
    const auto written = lines(text());
    ASSERT_EQ(written.size(), static_cast<std::size_t>(threads * perThread));
    // Only whole lines are checked, not their order, which depends on scheduling. A single \d for
    // the thread limits the test to ten threads.
    const std::regex layout("^" + consoleStamp + R"(\[info   \] \[)" + threadId +
                            R"(\] worker: thread \d record \d+ x{100}$)");
    for (const auto& line : written) {
        ASSERT_TRUE(std::regex_match(line, layout)) << line;
    }
}

TEST_F(StreamLog, StopLoggingFlushesAndLeavesNoSink)
{
    std::stringstream unflushed;
    // Starting a second stream replaces the first sink, so nothing may reach m_text from here on.
    impl::startStreamLogging(unflushed, false);
    detail::setLogLevel(logLevel::info);
    TARVEL_LOG(info, "tag", "before stop");
    impl::stopLogging();
    // Panic passes every level, so its absence below shows that the sink is gone and not that a
    // filter dropped it.
    TARVEL_LOG(panic, "tag", "after stop");
    EXPECT_NE(unflushed.str().find("tag: before stop"), std::string::npos);
    EXPECT_EQ(unflushed.str().find("after stop"), std::string::npos);
    EXPECT_EQ(text(), ""); // replaced by the second stream
}

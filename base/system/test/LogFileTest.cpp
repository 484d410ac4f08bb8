/*
 * Checks the file side of the logger against real files: how limits in MB become bytes, how log
 * files are named and numbered, and when they are rotated and deleted. The FileLog tests start
 * logging into a temporary directory, write records through TARVEL_LOG, stop logging and only then
 * look at the directory, because sizes and contents are read from disk. Logger and level are
 * shared by the whole process, so the fixture stops logging and restores the level after each
 * test.
 */
#include "tarvel/system/Log.h"
#include "tarvel/system/LogImpl.h"

#include "LogFileLimits.h"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kx/testing/SandboxRoot.h"

namespace detail = tarvel::system::log::detail;
namespace impl = tarvel::system::log::impl;
namespace fs = std::filesystem;
using detail::logLevel;

namespace {

constexpr std::uintmax_t MB = 1048576;

// Eight digits and the terminator take 9 of the 16 bytes.
std::string localDate()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d", &parts);
    return text;
}

struct LogFile
{
    std::string name;
    std::uintmax_t size;
};

std::vector<LogFile> filesIn(const std::string& directory)
{
    std::vector<LogFile> files;
    for (const auto& entry : fs::directory_iterator(directory)) {
        files.push_back({entry.path().filename().string(), entry.file_size()});
    }
    // directory_iterator gives no fixed order. Counters are padded to six digits, so sorting by
    // name puts files of one title in counter order, and the tests can use the index as the
    // counter.
    std::sort(files.begin(), files.end(), [](const LogFile& a, const LogFile& b) { return a.name < b.name; });
    return files;
}

// Reads through the stream buffer, so blanks and line breaks are kept for exact comparison. A file
// that cannot be opened gives an empty string.
std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Logs about `bytes` of records of roughly 1 KB each.
void writeRecords(std::uintmax_t bytes)
{
    const std::string filler(1000, 'r');
    // Each record counts as 1060 bytes: the filler of 1000 plus an estimate for stamp, severity,
    // thread, tag and line end. 2.5 MB, or 2621440 bytes, thus gives 2474 records.
    for (std::uintmax_t written = 0; written < bytes; written += 1060) {
        TARVEL_LOG(info, "fill", filler);
    }
}

class FileLog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_savedLevel = detail::getLogLevel();
        detail::setLogLevel(logLevel::info);
    }
    void TearDown() override
    {
        // Also runs when a failed ASSERT leaves a test early, so the next test does not inherit an
        // open log. Normally the test has stopped logging already, so a second stop must be
        // harmless.
        impl::stopLogging();
        detail::setLogLevel(m_savedLevel);
    }

    kx::testing::TempDir m_dir;
    logLevel m_savedLevel = logLevel::panic;
};

} // namespace

TEST(FileSizeLimits, RotationAtLeastOneMBAndTotalAtLeastOneRotation)
{
    struct Row
    {
        int rotationMB;
        int maxMB;
        std::uintmax_t rotationBytes;
        std::uintmax_t totalBytes;
    };
    // A rotation size below 1 MB is raised to 1 MB, and a total below the rotation size is raised
    // to that size: {5, 1} gives 5 MB for both, {-3, -1} gives 1 MB for both. 4096 MB is
    // 4294967296 bytes, one more than the largest 32-bit value, so the limits need a wider type.
    const Row rows[] = {
        {5, 100, 5 * MB, 100 * MB}, {0, 100, 1 * MB, 100 * MB}, {5, 1, 5 * MB, 5 * MB},
        {1, 0, 1 * MB, 1 * MB},     {-3, -1, 1 * MB, 1 * MB},   {2048, 4096, 2048 * MB, 4096 * MB},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.rotationMB) + " MB / " + std::to_string(row.maxMB) + " MB");
        const auto limits = impl::fileSizeLimits(row.rotationMB, row.maxMB);
        EXPECT_EQ(limits.rotationBytes, row.rotationBytes);
        EXPECT_EQ(limits.totalBytes, row.totalBytes);
    }
}

TEST_F(FileLog, FirstFileIsNamedAfterTitleCounterDateAndTime)
{
    const std::string directory = m_dir.file("not/yet/there");
    // The date is taken before and after logging, so a run across midnight passes with either day
    // in the name.
    const std::string dateBefore = localDate();
    impl::startFileLogging("abc", directory, 5, 100);
    TARVEL_LOG(info, "libTarvelSystem", "first record");
    TARVEL_LOG(panic, "libTarvelSystem", "second record");
    impl::stopLogging();
    const std::string dateAfter = localDate();

    const auto files = filesIn(directory);
    ASSERT_EQ(files.size(), 1u);
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(files[0].name, parts, std::regex(R"(^abc_000000_(\d{8})_(\d{6})\.log$)")))
        << files[0].name;
    EXPECT_TRUE(parts[1] == dateBefore || parts[1] == dateAfter) << parts[1];

    // File layout: two blanks after each closing bracket, severity not aligned.
    const std::string stamp = R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{6})";
    // Panic records appear as "fatal". The expression must match the whole file, so a header, a
    // third record or a missing final line break fails as well.
    const std::regex layout("^" + stamp + R"( \[info\]  \[0x[0-9a-f]+\]  libTarvelSystem: first record\n)" +
                            stamp + R"( \[fatal\]  \[0x[0-9a-f]+\]  libTarvelSystem: second record\n$)");
    const std::string content = readFile(directory + "/" + files[0].name);
    EXPECT_TRUE(std::regex_match(content, layout)) << content;
}

TEST_F(FileLog, CounterContinuesAfterTheHighestMatchingFile)
{
    const std::string directory = m_dir.path();
    // Only the first two names have title "abc", counter, date, time and ".log", so the highest
    // counter is 41 and the new file gets 42. The others, with 98 and 99, must not count.
    for (const char* existing : {"abc_000007_20200101_000000.log", "abc_000041_20200102_103000.log",
                                 "abd_000099_20200101_000000.log", "abc_000099.log", "abc_000098_2020.txt"}) {
        std::ofstream(directory + "/" + existing) << "old\n";
    }
    impl::startFileLogging("abc", directory, 5, 100);
    TARVEL_LOG(info, "tag", "new record");
    impl::stopLogging();

    std::set<std::string> fresh;
    for (const auto& file : filesIn(directory)) {
        // The new file is recognised by content, not by name. Had the logger appended to an old
        // file, that one would land in the set under its old name and fail the check for counter
        // 42.
        if (readFile(directory + "/" + file.name) != "old\n") {
            fresh.insert(file.name);
        }
    }
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_TRUE(std::regex_match(*fresh.begin(), std::regex(R"(^abc_000042_\d{8}_\d{6}\.log$)"))) << *fresh.begin();
    EXPECT_EQ(filesIn(directory).size(), 6u); // nothing old was removed
}

TEST_F(FileLog, RotatesWhenAFileReachesTheRotationSize)
{
    // A rotation size of 0 is raised to 1 MB, so both runs must give the same files.
    for (int rotationMB : {1, 0}) {
        SCOPED_TRACE("rotation " + std::to_string(rotationMB) + " MB");
        kx::testing::TempDir directory;
        impl::startFileLogging("rot", directory.path(), rotationMB, 100);
        writeRecords(2 * MB + MB / 2);
        impl::stopLogging();

        const auto files = filesIn(directory.path());
        ASSERT_EQ(files.size(), 3u);
        for (std::size_t i = 0; i < files.size(); ++i) {
            SCOPED_TRACE(files[i].name);
            EXPECT_TRUE(std::regex_match(files[i].name,
                                         std::regex("^rot_00000" + std::to_string(i) + R"(_\d{8}_\d{6}\.log$)")));
            EXPECT_LE(files[i].size, MB);
        }
        // No file may exceed 1 MB, so a full one stops slightly short of it; 4096 bytes leave room
        // for almost four records. The last file holds the remaining half MB and has no lower
        // bound.
        EXPECT_GT(files[0].size, MB - 4096);
        EXPECT_GT(files[1].size, MB - 4096);
    }
}

TEST_F(FileLog, DeletesTheOldestFilesBeyondTheTotalSize)
{
    struct Row
    {
        int maxMB;
        std::vector<std::string> kept; // counters of the files left
    };
    const Row rows[] = {
        {0, {"000004"}},           // total = one rotation size
        {2, {"000003", "000004"}}, // two files fit, a third does not
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("max " + std::to_string(row.maxMB) + " MB");
        kx::testing::TempDir directory;
        impl::startFileLogging("tot", directory.path(), 1, row.maxMB);
        // 4.5 MB creates counters 0 to 4. With a total of 2 MB, files 3 and 4 take about 1.5 MB;
        // file 2 would make it 2.5 MB and has to go.
        writeRecords(4 * MB + MB / 2);
        impl::stopLogging();

        const auto files = filesIn(directory.path());
        ASSERT_EQ(files.size(), row.kept.size());
        for (std::size_t i = 0; i < files.size(); ++i) {
            // Title, underscore, six digits and underscore make 11 characters; the date and time
            // after them vary.
            EXPECT_EQ(files[i].name.substr(0, 11), "tot_" + row.kept[i] + "_") << files[i].name;
        }
    }
}

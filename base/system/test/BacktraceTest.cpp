/*
 * Checks the two outputs of the backtrace code: text dumped to a stream and a file written to a
 * path. The exact frames differ between builds, so the tests check the layout and ask for at least
 * two frames.
 */
#include "tarvel/system/Process.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "kx/testing/SandboxRoot.h"

using namespace tarvel::system;
namespace fs = std::filesystem;

TEST(Backtrace, DumpWritesAHeadingAndOneIndentedLinePerFrame)
{
    // Called twice on purpose: a repeated initialisation must do no harm.
    initBacktraceLib();
    initBacktraceLib();
    std::ostringstream os;
    EXPECT_EQ(&dumpBacktrace(os), &os);
    const std::string text = os.str();
    // With start position 0, rfind can match only at the very beginning, so the result is 0 or
    // npos.
    ASSERT_EQ(text.rfind("stacktrace: \n", 0), 0u) << text;
    // The heading "stacktrace: \n" is 13 characters long, counting its blank and the line break;
    // the frames follow.
    std::istringstream lines(text.substr(13));
    int frames = 0;
    for (std::string line; std::getline(lines, line); ++frames) {
        ASSERT_GT(line.size(), 1u);
        EXPECT_EQ(line[0], ' ') << line;
    }
    EXPECT_GE(frames, 2);
    EXPECT_EQ(text.back(), '\n');
}

TEST(Backtrace, WriteCreatesAReadOnlyFileWithTheFrames)
{
    kx::testing::TempDir dir;
    const std::string path = dir.file("trace.txt");
    writeBacktrace(path.c_str());
    ASSERT_TRUE(fs::exists(path));
    // This is mode 0440: readable by owner and group, writable by nobody.
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::group_read);
    std::ifstream in(path);
    int frames = 0;
    for (std::string line; std::getline(in, line);) {
        ++frames;
    }
    EXPECT_GE(frames, 2);

    // A path that cannot be opened writes nothing and does not fail.
    const std::string missing = dir.file("no/such/dir/trace.txt");
    writeBacktrace(missing.c_str());
    EXPECT_FALSE(fs::exists(missing));
}

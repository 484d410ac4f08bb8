#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "kx/testing/SandboxRoot.h"
#include "sysfs/FileIO.h"

using kx::testing::TempDir;
using sysfs::FileIO;

namespace {

std::string contentOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeContent(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

class FileIOTest : public ::testing::Test
{
protected:
    TempDir dir;
    FileIO io;
};

TEST_F(FileIOTest, AccessCheckNeitherCreatesNorEmptiesTheFile)
{
    const std::string value = dir.file("value");
    writeContent(value, "1\n");
    EXPECT_TRUE(io.fileExists(value));
    EXPECT_TRUE(io.fileIsAccessable(value));
    EXPECT_EQ(contentOf(value), "1\n");

    const std::string missing = dir.file("missing");
    EXPECT_FALSE(io.fileExists(missing));
    EXPECT_FALSE(io.fileIsAccessable(missing));
    EXPECT_FALSE(std::filesystem::exists(missing));

    // Readable but not writable: exists, not accessible.
    const std::string readOnly = dir.file("readonly");
    writeContent(readOnly, "0");
    std::filesystem::permissions(readOnly, std::filesystem::perms::owner_read);
    if (!std::ofstream(readOnly, std::ios::app)) { // root writes anyway
        EXPECT_TRUE(io.fileExists(readOnly));
        EXPECT_FALSE(io.fileIsAccessable(readOnly));
    }
}

TEST_F(FileIOTest, WritesEachValueFromTheStartOfTheCachedFile)
{
    const std::string value = dir.file("value");
    writeContent(value, "0\n");
    ASSERT_TRUE(io.writeToFile(value, "1"));
    EXPECT_EQ(contentOf(value), "1");
    ASSERT_TRUE(io.writeToFile(value, "0"));
    EXPECT_EQ(contentOf(value), "0");

    // The stream stays open: a file moved over the path after the first
    // write is not seen by the second.
    const std::string replacement = dir.file("replacement");
    writeContent(replacement, "x");
    std::filesystem::rename(replacement, value);
    ASSERT_TRUE(io.writeToFile(value, "1"));
    EXPECT_EQ(contentOf(value), "x");

    // Another file reopens; coming back opens the new one.
    const std::string other = dir.file("other");
    writeContent(other, "");
    ASSERT_TRUE(io.writeToFile(other, "out"));
    ASSERT_TRUE(io.writeToFile(value, "1"));
    EXPECT_EQ(contentOf(value), "1");

    EXPECT_FALSE(io.writeToFile(dir.file("no/such/folder/value"), "1"));
}

TEST_F(FileIOTest, ReadsTheFirstLineAgainAfterAnEmptyFile)
{
    const std::string direction = dir.file("direction");
    writeContent(direction, "");
    std::string text = "unchanged";
    EXPECT_FALSE(io.readFromFile(direction, text));

    // Same stream, no reopen: an earlier failed read must not stick.
    writeContent(direction, "out\n");
    ASSERT_TRUE(io.readFromFile(direction, text));
    EXPECT_EQ(text, "out");
    ASSERT_TRUE(io.readFromFile(direction, text));
    EXPECT_EQ(text, "out");

    EXPECT_FALSE(io.readFromFile(dir.file("missing"), text));
}

TEST_F(FileIOTest, FailedWriteIsReportedAndRetriedOnAReopenedFile)
{
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    const std::string value = dir.file("value");
    std::filesystem::create_symlink("/dev/full", value);
    EXPECT_TRUE(io.fileIsAccessable(value));
    EXPECT_FALSE(io.writeToFile(value, "1"));
    EXPECT_FALSE(io.writeToFile(value, "0"));

    // The link now leads to a working file: the failed stream is cleared by
    // the reopen and the retried write lands.
    std::filesystem::remove(value);
    writeContent(value, "0");
    EXPECT_TRUE(io.writeToFile(value, "1"));
    EXPECT_EQ(contentOf(value), "1");
}

} // namespace

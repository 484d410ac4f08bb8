// The file access on real files: a window of a temporary file, a child
// process with a file-size limit for a partial write, /dev/full for a failed one.

#include "EepromImageTool.h"

#include <kxeepromdata2/GenericLinuxEepromAccess.h>

#include <tarvel/system/RootDir.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kxeepromdata2;
using namespace kxeepromdata2::test;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

using Bytes = std::vector<std::uint8_t>;

class GenericLinuxEepromAccessTest : public ::testing::Test
{
protected:
    GenericLinuxEepromAccessTest() : m_path(m_dir.file("eeprom"))
    {
        Bytes content(64);
        for (std::size_t i = 0; i < content.size(); ++i) {
            content[i] = static_cast<std::uint8_t>(i);
        }
        writeFile(m_path, content);
    }

    CapturedLog m_log;
    kx::testing::TempDir m_dir;
    std::string m_path;
};

} // namespace

TEST_F(GenericLinuxEepromAccessTest, ReadsItsWindowAndPadsWhatTheFileLacks)
{
    GenericLinuxEepromAccess inside(m_path, 8, 16);
    EXPECT_EQ(inside.read(), hexBytes("10 11 12 13 14 15 16 17"));
    EXPECT_EQ(inside.eepromSize(), 8u);
    EXPECT_THAT(m_log.output(), HasSubstr("Read from " + m_path + " with offset 16"));

    GenericLinuxEepromAccess overEnd(m_path, 8, 60);
    EXPECT_EQ(overEnd.read(), hexBytes("3c 3d 3e 3f 00 00 00 00"));

    GenericLinuxEepromAccess missing(m_dir.file("missing"), 8, 0);
    EXPECT_TRUE(missing.read().empty());
    EXPECT_THAT(m_log.output(), HasSubstr("Can not read from " + m_dir.file("missing")));
}

TEST_F(GenericLinuxEepromAccessTest, WritesAtTheWindowOffset)
{
    GenericLinuxEepromAccess access(m_path, 16, 32);
    EXPECT_TRUE(access.write(hexBytes("aa bb cc"), 4));
    const auto content = readFile(m_path);
    EXPECT_EQ(Bytes(content.begin() + 35, content.begin() + 40), hexBytes("23 aa bb cc 27"));
    EXPECT_THAT(m_log.output(), HasSubstr("Written 3 bytes to " + m_path + " with offset 32"));
    // Exactly up to the window's end is allowed.
    EXPECT_TRUE(access.write(hexBytes("01 02"), 14));
}

TEST_F(GenericLinuxEepromAccessTest, WritePastTheWindowIsRefusedWithoutOpening)
{
    // A missing file shows that nothing was opened: opening would fail and say so.
    GenericLinuxEepromAccess access(m_dir.file("missing"), 16, 32);
    EXPECT_FALSE(access.write(hexBytes("01 02 03"), 14));
    EXPECT_THAT(m_log.output(), HasSubstr("Eeprom content does not fit into eeprom!"));
    EXPECT_THAT(m_log.output(), Not(HasSubstr("Can not open")));

    EXPECT_FALSE(access.write(hexBytes("01"), 0xFFFFFFFFu)); // no wrap-around of offset + length

    EXPECT_FALSE(access.write(hexBytes("01 02"), 0));
    EXPECT_THAT(m_log.output(), HasSubstr("Can not open " + m_dir.file("missing")));
}

TEST_F(GenericLinuxEepromAccessTest, ShortWriteIsAFailure)
{
    // The child may write at most up to byte 19 of the file: of 8 bytes at
    // file offset 16 only 3 reach it, a real partial write.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{19, 19};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        GenericLinuxEepromAccess access(m_path, 32, 8);
        const bool result = access.write(Bytes(8, 0xEE), 8);
        ::_exit(result ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a partial write was reported as success";

    const auto content = readFile(m_path);
    EXPECT_EQ(Bytes(content.begin() + 15, content.begin() + 21), hexBytes("0f ee ee ee 13 14"));
}

TEST_F(GenericLinuxEepromAccessTest, FailedWriteCallIsAFailure)
{
    GenericLinuxEepromAccess access("/dev/full", 64, 0);
    EXPECT_FALSE(access.write(hexBytes("01 02 03"), 0));
    EXPECT_THAT(m_log.output(), HasSubstr("Can not write to /dev/full: "));
}

TEST_F(GenericLinuxEepromAccessTest, UsesThePathAsTheCallerGivesIt)
{
    // The caller puts the path through the root prefix; the access must not
    // prefix it a second time.
    kx::testing::SandboxRoot root;
    const std::string device = "/sys/bus/i2c/devices/0-0054/eeprom";
    root.writeFile(device, std::string("\x02\x00\x2c\x00", 4));
    GenericLinuxEepromAccess access(tarvel::system::rootPath(device), 4, 0);
    EXPECT_EQ(access.path(), root.inside(device));
    EXPECT_EQ(access.read(), hexBytes("02 00 2c 00"));
}

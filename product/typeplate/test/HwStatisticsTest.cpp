// The statistics record on a partition, played by files in a sandbox root.

#include "EepromImageTool.h"

#include <kx/testing/SandboxRoot.h>
#include <kxtypeplate/HwStatistics.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

using kxeepromdata2::test::CapturedLog;
using kxeepromdata2::test::readFile;
using kxeepromdata2::test::writeFile;
using kxtypeplate::HwStatistics;
using ::testing::HasSubstr;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The path as the code under test is given it; device() turns it into the place of the same file
// inside the sandbox. Expected log lines therefore name /dev/sda3 and not the sandbox path.
constexpr const char* kDevice = "/dev/sda3";

Bytes bytesOf(const std::string& text)
{
    return {text.begin(), text.end()};
}

// memcpy keeps the host's byte order, so on a little-endian machine 94 becomes 5e 00 00 00. The
// record's own length field has to be in host order too, or the byte comparison with the stored
// file fails.
Bytes lengthField(std::uint32_t length)
{
    Bytes bytes(4);
    std::memcpy(bytes.data(), &length, 4);
    return bytes;
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Compared byte for byte with what store writes, so the indentation, the blanks around the colons
// and the final newline all count, also in the stored length. For 12 and 3 the text has 86 bytes;
// each further digit adds one.
std::string styledRecord(int hours, int cycles)
{
    return "{\n   \"hwStatistics\" : {\n      \"operatingHours\" : " + std::to_string(hours) +
           ",\n      \"powerUpCycles\" : " + std::to_string(cycles) + "\n   }\n}\n";
}

// Each test gets its own sandbox with an empty file as the partition. m_sandbox is declared before
// m_statistics and so exists before it and outlives it.
class HwStatisticsTest : public ::testing::Test
{
protected:
    // The file has to exist beforehand, because fetch and store both fail on a device that is
    // missing.
    HwStatisticsTest() { m_sandbox.writeFile(kDevice, ""); }

    std::string device() const { return m_sandbox.inside(kDevice); }

    /// fetch on a device that holds `content`; hours and cycles start at -5.
    std::pair<int, int> fetchFrom(const Bytes& content)
    {
        writeFile(device(), content);
        // -5 is no value a record here holds, so a fetch that returned true without setting a
        // counter would show up in the returned pair.
        int hours = -5;
        int cycles = -5;
        // EXPECT and not ASSERT: a fatal assertion returns without a value and does not compile in
        // a function that returns a pair.
        EXPECT_TRUE(m_statistics.fetch(hours, cycles));
        return {hours, cycles};
    }

    CapturedLog m_log;
    kx::testing::SandboxRoot m_sandbox;
    HwStatistics m_statistics{"SDA3", kDevice};
};

} // namespace

TEST_F(HwStatisticsTest, StoredCountersAreFetchedBack)
{
    ASSERT_TRUE(m_statistics.store(12, 3));
    const std::string text = styledRecord(12, 3);
    // The image is marker, length, text. The length also counts the 8 bytes of marker and length
    // field: 86 + 8 = 94, in a file of 98 - 4 + 0 = 94 bytes.
    EXPECT_EQ(readFile(device()), concat({bytesOf("SDA3"), lengthField(text.size() + 8), bytesOf(text)}));
    EXPECT_THAT(m_log.output(), HasSubstr("written: " + text));

    int hours = 0;
    int cycles = 0;
    EXPECT_TRUE(m_statistics.fetch(hours, cycles));
    EXPECT_EQ(hours, 12);
    EXPECT_EQ(cycles, 3);
}

TEST_F(HwStatisticsTest, AFreshPartitionReadsAsZeroAndGetsTheRecordOnStore)
{
    const Bytes foreign = bytesOf("FOREIGN DATA ON THIS PARTITION");
    // Data without the marker is no error: fetch succeeds with zeros.
    EXPECT_EQ(fetchFrom(foreign), std::make_pair(0, 0));
    EXPECT_THAT(m_log.output(), HasSubstr("create default JSON"));
    // The default exists only in memory; fetching must not write to a partition that holds
    // something else. Only store replaces the content.
    EXPECT_EQ(readFile(device()), foreign);

    ASSERT_TRUE(m_statistics.store(0, 1));
    int hours = -1;
    int cycles = -1;
    EXPECT_TRUE(m_statistics.fetch(hours, cycles));
    EXPECT_EQ(cycles, 1);
}

TEST_F(HwStatisticsTest, AnOlderLongerRecordBehindTheTextIsIgnored)
{
    // Ten digits give a text of 93 bytes and a file of 101. The second record needs only 93 bytes,
    // so the last 8 bytes of the first one, its closing braces, stay behind it. The stored length
    // has to keep them out of the text that is parsed.
    ASSERT_TRUE(m_statistics.store(123456, 7890));
    const auto older = readFile(device());
    ASSERT_TRUE(m_statistics.store(1, 2));
    const auto now = readFile(device());
    ASSERT_EQ(now.size(), older.size()); // rewritten in place, not truncated
    int hours = 0;
    int cycles = 0;
    EXPECT_TRUE(m_statistics.fetch(hours, cycles));
    EXPECT_EQ(hours, 1);
    EXPECT_EQ(cycles, 2);
}

TEST_F(HwStatisticsTest, UnusableRecordsReadAsNoRecord)
{
    const std::string text = styledRecord(9, 9);
    // The counters are judged one by one: the text "x" makes the hours 0, while the valid 4 beside
    // it is kept.
    const std::string wrongType = R"({"hwStatistics": {"operatingHours": "x", "powerUpCycles": 4}})";
    struct Case
    {
        std::string name;
        Bytes content;
        std::pair<int, int> expected;
    };
    // A usable length is above 8, the size of marker and length field, and ends within the file.
    // 13 is 8 + 5 for "hello", so that case gets as far as the parser. text.size() + 9 claims one
    // byte more than the file holds, whereas text.size() + 8 ends exactly at its end and must be
    // accepted.
    const std::vector<Case> cases{
        {"length 0", concat({bytesOf("SDA3"), lengthField(0), bytesOf(text)}), {0, 0}},
        {"length of the header alone", concat({bytesOf("SDA3"), lengthField(8), bytesOf(text)}), {0, 0}},
        {"huge length", concat({bytesOf("SDA3"), lengthField(0xFFFFFFFF), bytesOf(text)}), {0, 0}},
        {"length beyond the file", concat({bytesOf("SDA3"), lengthField(text.size() + 9), bytesOf(text)}), {0, 0}},
        {"marker cut short", bytesOf("SDA"), {0, 0}},
        {"length field cut short", bytesOf("SDA3\x10"), {0, 0}},
        {"text that is no JSON", concat({bytesOf("SDA3"), lengthField(13), bytesOf("hello")}), {0, 0}},
        {"counters of the wrong type",
         concat({bytesOf("SDA3"), lengthField(8 + wrongType.size()), bytesOf(wrongType)}), {0, 4}},
        {"text that ends at the end of the file", concat({bytesOf("SDA3"), lengthField(text.size() + 8),
                                                          bytesOf(text)}),
         {9, 9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fetchFrom(c.content), c.expected);
    }
    // Checked after the loop, as the log gathers the messages of all cases. 4294967295 is
    // 0xFFFFFFFF read as unsigned.
    EXPECT_THAT(m_log.output(), HasSubstr("statistics record on /dev/sda3 has the unusable length 4294967295"));
    EXPECT_THAT(m_log.output(), HasSubstr("statistics record on /dev/sda3 is cut short: " +
                                          std::to_string(text.size()) + " of " + std::to_string(text.size() + 1)));
}

TEST_F(HwStatisticsTest, AMissingDeviceIsReportedAndTheCountersStayUntouched)
{
    // Nothing creates this path in the sandbox. Unlike a partition without a record, which gives
    // true and zeros, a device that can't be opened gives false and leaves the caller's values
    // alone.
    HwStatistics missing("SDA3", "/dev/sdz9");
    int hours = 77;
    int cycles = 88;
    EXPECT_FALSE(missing.fetch(hours, cycles));
    EXPECT_EQ(hours, 77);
    EXPECT_EQ(cycles, 88);
    EXPECT_FALSE(missing.store(1, 1));
    EXPECT_THAT(m_log.output(), HasSubstr("could not open /dev/sdz9"));
    // store never creates the device.
    EXPECT_FALSE(std::filesystem::exists(m_sandbox.inside("/dev/sdz9")));
}

TEST_F(HwStatisticsTest, AMarkerWrittenShortIsAFailure)
{
    // A device that refuses every write (ENOSPC), reached through the sandbox.
    std::filesystem::remove(device());
    // The regular file has to be removed first, since create_symlink throws if the path exists.
    // Opening the link works and only writing fails, so this reaches a later step of store than a
    // missing device does.
    std::filesystem::create_symlink("/dev/full", device());
    EXPECT_FALSE(m_statistics.store(12, 3));
    EXPECT_THAT(m_log.output(), HasSubstr("write mismatch"));
    EXPECT_THAT(m_log.output(), ::testing::Not(HasSubstr("written: ")));
}

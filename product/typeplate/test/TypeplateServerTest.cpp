// The server type plate with a recording command runner, a statistics
// partition and the flag file played by files in a sandbox root.

#include "EepromImageTool.h"

#include <kx/testing/SandboxRoot.h>
#include <kxtypeplate/HwStatistics.h>
#include <kxtypeplate/server/TypeplateServer.h>
#include <tarvel/system/PeriodicTimer.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>

using namespace kxtypeplate;
using namespace kxtypeplate::server;
using kxeepromdata2::test::CapturedLog;
using tarvel::system::ExecuteResult;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Checks how TypeplateServer turns command output and files into published signals, stored
// counters and login information. The fixture wires a RecordingRunner, a TimerCounter and a
// sandbox root into the options; make() builds the type plate and connects the counter signals,
// and start() then runs the commands, reads the statistics and publishes. Tests set up answers and
// files before start(), because that call consumes them, and afterwards compare signals, recorded
// calls and the bytes on the device. Two tests do without the fixture, since printableStrings is a
// free function and the device is chosen on construction.
constexpr const char* kDevice = "/dev/sda3";

// The SKU line supplies two fields: the whole text becomes the part number, and its last piece,
// 07, the variant.
const std::string kSystemInformation = "System Information\n"
                                       "\tManufacturer: Contoso Computers\n"
                                       "\tProduct Name: RX-200\n"
                                       "\tVersion: 02.01\n"
                                       "\tSerial Number: 4711\n"
                                       "\tSKU Number: 3187.6001.07\n";
// There is no SKU line here. The expected plate keeps this manufacturer but takes name, part
// number and serial number from built-in values, so the serial text below must not show up.
const std::string kVirtualMachineInformation = "System Information\n"
                                               "\tManufacturer: VMware, Inc.\n"
                                               "\tProduct Name: VMware Virtual Platform\n"
                                               "\tSerial Number: VMware-56 4d\n";
// Lacks the version line as well as the SKU, so the expected product index stays empty while the
// part number falls back to 0000.0000.
const std::string kWithoutSku = "System Information\n"
                                "\tManufacturer: Contoso Computers\n"
                                "\tProduct Name: RX-100\n"
                                "\tSerial Number: 815\n";
// The revision 4.6 becomes the first half of the published version; the part in brackets comes
// from the memory bytes below.
const std::string kBiosInformation = "BIOS Information\n\tVendor: Phoenix\n\tBIOS Revision: 4.6\n";
// dd's 48 bytes: binary around the revision text.
const std::string kBiosMemory =
    std::string("\x01\x02\xff", 3) + "PhoenixBIOS R1.05" + std::string(6, '\0') + "ab" + std::string(20, '\x7f');

/// All characters of a literal, embedded zeros included.
template <std::size_t N>
std::string bytesOf(const char (&literal)[N])
{
    // N counts the literal's closing zero, hence N - 1. Passing the length matters: without it the
    // string would end at the first embedded zero.
    return std::string(literal, N - 1);
}

using Tp = tarvel::vop::common::StringTypeplate;

/// A string type plate with the given texts, the others empty.
Tp plate(std::initializer_list<std::pair<std::string Tp::*, const char*>> texts)
{
    Tp typeplate;
    // Each pair names a member through a pointer to member, so a case lists just the fields it
    // expects to be filled, and a comparison of whole plates still catches a field filled by
    // mistake.
    for (const auto& [field, text] : texts) {
        typeplate.*field = text;
    }
    return typeplate;
}

// One recorded command, kept as program and argument vector so that a test can check the argument
// boundaries.
struct Call
{
    std::string program;
    std::vector<std::string> arguments;
};

/// Answers each argument vector with a configured result (exit code 1 for
/// any other) and records every call.
class RecordingRunner : public ICommandRunner
{
public:
    ExecuteResult run(const std::string& program, const std::vector<std::string>& arguments) override
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // Recorded before the lookup, so a command without a configured answer still shows up in
        // calls.
        calls.push_back({program, arguments});
        const auto answer = answers.find(arguments);
        if (answer == answers.end()) {
            // A forgotten answer looks like a failing command to the type plate, not like a test
            // error.
            return {.exitCode = 1, .stdOut = "", .stdErr = "not configured"};
        }
        return answer->second;
    }

    // Replaces an earlier answer for the same arguments, which lets a test override what the
    // fixture's constructor configured. The map is changed without the mutex, so call it while no
    // command can be running.
    void answer(const std::vector<std::string>& arguments, int exitCode, std::string out)
    {
        answers[arguments] = {.exitCode = exitCode, .stdOut = std::move(out), .stdErr = ""};
    }

    // Keyed by the arguments alone; the program is recorded but plays no part in the choice.
    std::map<std::vector<std::string>, ExecuteResult> answers;
    std::vector<Call> calls;

private:
    std::mutex m_mutex;
};

// Builds the bytes of a statistics partition: the marker SDA3, a four-byte length, the JSON text
// and 64 zero bytes.
std::string record(int hours, int cycles)
{
    const std::string text = "{\n   \"hwStatistics\" : {\n      \"operatingHours\" : " + std::to_string(hours) +
                             ",\n      \"powerUpCycles\" : " + std::to_string(cycles) + "\n   }\n}\n";
    // The length covers marker and length field too, hence the 8. For record(10, 3) the text has
    // 86 characters and the length is 94.
    const std::uint32_t length = static_cast<std::uint32_t>(text.size() + 8);
    std::string bytes = "SDA3";
    // Copied in the byte order of the machine that runs the test.
    bytes.append(reinterpret_cast<const char*>(&length), 4);
    return bytes + text + std::string(64, '\0');
}

/// Counts the timers the type plate creates; they are real but never expire
/// within a test.
struct TimerCounter
{
    // The returned function keeps a pointer to this counter, so the counter must outlive each type
    // plate that holds the function. As a fixture member it does, because the tests hold their
    // type plates in local variables.
    std::function<std::unique_ptr<tarvel::system::PeriodicTimer>(unsigned int, std::function<void()>)> factory()
    {
        return [this](unsigned int periodMs, std::function<void()> tick) {
            // Noted at creation, so the size of periods tells how many timers were made.
            periods.push_back(periodMs);
            return std::make_unique<tarvel::system::PeriodicTimer>(periodMs, std::move(tick));
        };
    }
    std::vector<unsigned int> periods;
};

// Gives each test a sandbox in which the three commands succeed. There is no device file and no
// flag file until a test writes one.
class TypeplateServerTest : public ::testing::Test
{
protected:
    TypeplateServerTest()
    {
        runner->answer(systemInformationArguments(), 0, kSystemInformation);
        runner->answer(biosInformationArguments(), 0, kBiosInformation);
        runner->answer(biosMemoryArguments(), 0, kBiosMemory);
        prepare(sandbox);
    }

    /// The folders a running system has, and the software part number.
    static void prepare(const kx::testing::SandboxRoot& root)
    {
        // The .keep files are there for their folders: the login information, for one, is written
        // into /run.
        root.writeFile("/opt/velmora/etc/sw_partnumber", "3180.9999\n");
        root.writeFile("/run/.keep", "");
        root.writeFile("/tmp/.keep", "");
    }

    // Connects the counter signals before the caller runs start(), so that the values published by
    // start() are caught as well. The runner is shared with the type plate, which leaves its calls
    // readable for the test.
    std::unique_ptr<TypeplateServer> make(const std::string& device = kDevice)
    {
        auto typeplate = std::make_unique<TypeplateServer>(
            TypeplateServerOptions{.runner = runner, .statisticsDevice = device, .timerFactory = timers.factory()});
        typeplate->operatingHoursSignal.connect([this](int hours) { hoursSeen.push_back(hours); });
        typeplate->powerUpCyclesSignal.connect([this](int cycles) { cyclesSeen.push_back(cycles); });
        return typeplate;
    }

    // Reads the record back from the device instead of asking the type plate, which proves that
    // the values were stored. The start value -100 is one no test expects, so a fetch that fills
    // in nothing can't pass for a result.
    std::pair<int, int> stored(const std::string& device = kDevice)
    {
        int hours = -100;
        int cycles = -100;
        EXPECT_TRUE(HwStatistics("SDA3", device).fetch(hours, cycles));
        return {hours, cycles};
    }

    kx::testing::SandboxRoot sandbox;
    std::shared_ptr<RecordingRunner> runner = std::make_shared<RecordingRunner>();
    TimerCounter timers;
    // Collects the emitted values in order, so a test sees a repeated publication as well as a
    // wrong value.
    std::vector<int> hoursSeen;
    std::vector<int> cyclesSeen;
};

TEST_F(TypeplateServerTest, PublishesTheHardwareTypeplateOfThePcsSystemInformationAndBios)
{
    // The exit codes vary apart from the output: a failing query may still carry valid text, which
    // the type plate has to ignore.
    struct Case
    {
        const char* name;
        int systemExit;
        std::string system;
        int biosExit;
        int memoryExit;
        tarvel::vop::common::StringTypeplate expected;
        bool biosErrorLogged;
    };
    // The last two part number texts are joined from part number, a dot and variant. With SKU
    // 3187.6001.07 the variant 07 appears twice, giving 3187.6001.07.07; without a SKU the result
    // is 0000.0000.00; after a failing system query both parts are empty and just the dot remains.
    const Case cases[] = {
        {"a PC with a SKU number", 0, kSystemInformation, 0, 0,
         plate({{&Tp::manufacturer, "Contoso Computers"},
                {&Tp::name, "RX-200"},
                {&Tp::partNumber, "3187.6001.07"},
                {&Tp::variant, "07"},
                {&Tp::serialNumber, "4711"},
                {&Tp::productIndex, "02.01"},
                {&Tp::partNumberVariant, "3187.6001.07.07"},
                {&Tp::kMat, "3187.6001.07.07"},
                {&Tp::version, "BIOS 4.6 (R1.05)"}}),
         false},
        {"a virtual machine gets the built-in plate with the BIOS version", 0, kVirtualMachineInformation, 0, 0,
         plate({{&Tp::manufacturer, "VMware, Inc."},
                {&Tp::name, "RACKSERVER"},
                {&Tp::partNumber, "3187.6042"},
                {&Tp::variant, "00"},
                {&Tp::serialNumber, "999999"},
                {&Tp::productDate, "2021-01-01"},
                {&Tp::productIndex, "01.00"},
                {&Tp::partNumberVariant, "3187.6042.00"},
                {&Tp::kMat, "3187.6042.00"},
                {&Tp::version, "BIOS 4.6 (R1.05)"}}),
         false},
        {"no SKU number line", 0, kWithoutSku, 0, 0,
         plate({{&Tp::manufacturer, "Contoso Computers"},
                {&Tp::name, "RX-100"},
                {&Tp::partNumber, "0000.0000"},
                {&Tp::variant, "00"},
                {&Tp::serialNumber, "815"},
                {&Tp::partNumberVariant, "0000.0000.00"},
                {&Tp::kMat, "0000.0000.00"},
                {&Tp::version, "BIOS 4.6 (R1.05)"}}),
         false},
        {"a failing system-information query leaves the defaults", 1, kSystemInformation, 0, 0,
         plate({{&Tp::manufacturer, "VELMORA"},
                {&Tp::partNumberVariant, "."},
                {&Tp::kMat, "."},
                {&Tp::version, "BIOS 4.6 (R1.05)"}}),
         false},
        {"a failing BIOS query leaves the version empty", 0, kWithoutSku, 1, 0,
         plate({{&Tp::manufacturer, "Contoso Computers"},
                {&Tp::name, "RX-100"},
                {&Tp::partNumber, "0000.0000"},
                {&Tp::variant, "00"},
                {&Tp::serialNumber, "815"},
                {&Tp::partNumberVariant, "0000.0000.00"},
                {&Tp::kMat, "0000.0000.00"}}),
         true},
        {"a failing memory read drops the revision suffix", 0, kWithoutSku, 0, 1,
         plate({{&Tp::manufacturer, "Contoso Computers"},
                {&Tp::name, "RX-100"},
                {&Tp::partNumber, "0000.0000"},
                {&Tp::variant, "00"},
                {&Tp::serialNumber, "815"},
                {&Tp::partNumberVariant, "0000.0000.00"},
                {&Tp::kMat, "0000.0000.00"},
                {&Tp::version, "BIOS 4.6"}}),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runner->answer(systemInformationArguments(), c.systemExit, c.system);
        runner->answer(biosInformationArguments(), c.biosExit, kBiosInformation);
        // kBiosMemory has 3 + 17 + 6 + 2 + 20 = 48 bytes. Its one printable run of four or more is
        // "PhoenixBIOS R1.05", and R1.05 ends up in brackets behind the revision.
        runner->answer(biosMemoryArguments(), c.memoryExit, kBiosMemory);
        // Created inside the loop, so a message from one case can't satisfy or spoil the next.
        CapturedLog log;
        auto typeplate = make();
        typeplate->start();

        EXPECT_EQ(typeplate->hwTypeplate.stringTypeplate.value(), c.expected);
        EXPECT_EQ(typeplate->hwTypeplate.partNumberVariant.value(), c.expected.partNumberVariant);
        if (c.biosErrorLogged) {
            EXPECT_THAT(log.output(), HasSubstr("2: error dmidecode 0"));
        } else {
            // Holds for a failing system query and a failing memory read too: just the failing
            // BIOS query is expected to log this text.
            EXPECT_THAT(log.output(), Not(HasSubstr("error dmidecode")));
        }
        // The hardware part of the login information and the cleared
        // software texts.
        EXPECT_THAT(sandbox.readFile("/run/login-info.json"),
                    HasSubstr("\"serialNumber\" : \"" + c.expected.serialNumber + "\""));
        EXPECT_THAT(sandbox.readFile("/run/login-info.json"), HasSubstr("\"applicationName\" : \"QUILL\""));
        EXPECT_EQ(typeplate->softwareSignals.serialNumber.value(), "");
    }
}

TEST_F(TypeplateServerTest, RunsItsCommandsAsArgumentVectorsNeverThroughAShell)
{
    auto typeplate = make();
    typeplate->start();

    // An assertion and not an expectation, because the loop below indexes calls up to this count.
    ASSERT_EQ(runner->calls.size(), 3u);
    const std::vector<std::vector<std::string>> expected = {
        {"/usr/sbin/dmidecode", "--type", "1"},
        {"/usr/sbin/dmidecode", "--type", "0"},
        {"/bin/dd", "if=/dev/mem", "bs=1", "count=48", "skip=1045888"},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        // The program is sudo itself; the tool to run is its first argument and carries a full
        // path.
        EXPECT_EQ(runner->calls[i].program, "/usr/bin/sudo");
        EXPECT_EQ(runner->calls[i].arguments, expected[i]);
        for (const auto& argument : runner->calls[i].arguments) {
            // Besides the shell's special characters the set contains a space, which would betray
            // several words packed into one argument.
            EXPECT_EQ(argument.find_first_of("|;&$` "), std::string::npos) << argument;
        }
    }
}

TEST_F(TypeplateServerTest, TheBiosMemoryIsNotReadWhenTheBiosQueryFails)
{
    // Overrides the successful answer from the constructor. With dd skipped, the two dmidecode
    // calls remain.
    runner->answer(biosInformationArguments(), 2, "");
    auto typeplate = make();
    typeplate->start();
    ASSERT_EQ(runner->calls.size(), 2u);
    EXPECT_EQ(runner->calls[1].arguments, biosInformationArguments());
}

TEST(PrintableStrings, KeepsRunsOfAtLeastFourPrintableCharactersOnePerLine)
{
    struct Case
    {
        std::string bytes;
        std::string expected;
    };
    // In the fourth case R1.05 is kept, xyz is dropped for having three characters, and "long
    // text" survives as one run because a space is printable. A tab counts as printable too, while
    // a newline ends a run, so "ab\ncdef" loses its first two letters.
    const Case cases[] = {
        {"", ""},
        {"abc", ""},
        {"abcd", "abcd\n"},
        {bytesOf("\x01"
                 "R1.05\x00xyz\x00"
                 "long text\x80"),
         "R1.05\nlong text\n"},
        {"tab\there", "tab\there\n"},
        {"ab\ncdef", "cdef\n"},
        {bytesOf("\xffQRST\xfe"), "QRST\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(printableStrings(c.bytes), c.expected);
    }
}

TEST_F(TypeplateServerTest, CountsAPowerUpOncePerBootAndStoresTheRecord)
{
    // The presence of the flag file decides whether a start counts as a power-up.
    struct Case
    {
        const char* name;
        std::optional<std::string> device; // nullopt: no device file
        bool flagPresent;
        int hours;
        int cycles;
        std::optional<std::pair<int, int>> storedAfter; // nullopt: device untouched
    };
    // Without the flag, record(10, 3) becomes 10 hours and 4 cycles and is written back; with it,
    // 3 cycles are published and the device keeps its bytes. The 512 zero bytes carry no marker,
    // so counting begins at 0 and the first start stores 1.
    const Case cases[] = {
        {"first start of a boot on a device with the marker", record(10, 3), false, 10, 4, std::pair{10, 4}},
        {"restart within a boot", record(10, 3), true, 10, 3, std::nullopt},
        {"a fresh partition without the marker", std::string(512, '\0'), false, 0, 1, std::pair{0, 1}},
        {"no device", std::nullopt, false, -1, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A root of its own per case keeps the device and flag files of the previous case out. The
        // type plate is declared after it and therefore destroyed first.
        kx::testing::SandboxRoot root;
        prepare(root);
        if (c.device) {
            root.writeFile(kDevice, *c.device);
        }
        if (c.flagPresent) {
            root.writeFile(kFirstStartFlagFile, "");
        }
        // These vectors belong to the fixture and would otherwise still hold the values of the
        // previous case.
        hoursSeen.clear();
        cyclesSeen.clear();

        auto typeplate = make();
        typeplate->start();

        // Demands exactly one publication per start, not just the right last value.
        EXPECT_THAT(hoursSeen, ElementsAre(c.hours));
        EXPECT_THAT(cyclesSeen, ElementsAre(c.cycles));
        EXPECT_EQ(typeplate->operatingHours(), c.hours);
        EXPECT_EQ(typeplate->powerUpCycles(), c.cycles);
        if (c.storedAfter) {
            EXPECT_EQ(stored(), *c.storedAfter);
        } else if (c.device) {
            // Compares the raw bytes, so even a rewrite with equal counters but different
            // formatting would fail.
            EXPECT_EQ(root.readFile(kDevice), *c.device);
        }
        // Expected after a restart as well, so start() must not remove an existing flag.
        EXPECT_TRUE(std::filesystem::exists(root.inside(kFirstStartFlagFile)));
    }
}

TEST_F(TypeplateServerTest, TheHourlyTickCountsAndStoresAndASecondStartCreatesNoSecondTimer)
{
    sandbox.writeFile(kDevice, record(41, 2));
    auto typeplate = make();
    typeplate->start();
    // The second call must neither publish nor count again: the lists below hold one value each,
    // and the cycles go from 2 to 3 and not to 4.
    typeplate->start();

    // One hour in milliseconds: 60 * 60 * 1000.
    EXPECT_THAT(timers.periods, ElementsAre(3600000u));
    EXPECT_THAT(hoursSeen, ElementsAre(41));
    EXPECT_THAT(cyclesSeen, ElementsAre(3));

    // Called directly, because the real timer would need an hour to expire. The stored pair shows
    // that the tick leaves the cycles alone.
    typeplate->operatingHoursTick();
    EXPECT_THAT(hoursSeen, ElementsAre(41, 42));
    EXPECT_EQ(stored(), std::make_pair(42, 3));
}

TEST_F(TypeplateServerTest, WithoutADeviceTheTickCountsFromMinusOne)
{
    auto typeplate = make("/dev/none");
    typeplate->start();
    // The tick adds one to the -1 that stands for unknown hours, so 0 follows. Storing must not
    // create the missing device as a plain file, which the last check covers.
    typeplate->operatingHoursTick();
    EXPECT_THAT(hoursSeen, ElementsAre(-1, 0));
    EXPECT_FALSE(std::filesystem::exists(sandbox.inside("/dev/none")));
}

TEST(TypeplateServerDevice, TakesTheFirstPartitionThatOpensElseSda3)
{
    struct Case
    {
        std::vector<std::string> present;
        std::string chosen;
    };
    // With both partitions present the SATA name wins over the NVMe name; with neither, the result
    // is still a usable path and not an empty one.
    const Case cases[] = {
        {{"/dev/sda3", "/dev/nvme0n1p3"}, "/dev/sda3"},
        {{"/dev/nvme0n1p3"}, "/dev/nvme0n1p3"},
        {{}, "/dev/sda3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        kx::testing::SandboxRoot root;
        root.writeFile("/dev/.keep", "");
        for (const auto& device : c.present) {
            // An empty file is enough, as the choice depends on whether the partition opens and
            // not on its content.
            root.writeFile(device, "");
        }
        // The type plate is constructed but never started, so it needs neither configured answers
        // nor a timer factory.
        TypeplateServer typeplate(TypeplateServerOptions{
            .runner = std::make_shared<RecordingRunner>(), .statisticsDevice = "", .timerFactory = {}});
        EXPECT_EQ(typeplate.statisticsDevice(), c.chosen);
    }
}

} // namespace

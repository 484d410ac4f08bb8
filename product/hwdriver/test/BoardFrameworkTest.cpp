// What every board shares: the board aggregate and its parts' lifetime, the
// command header, the UTC time text on an injected clock, the mute
// thresholds and the service logger's sink.

#include <algorithm>
#include <cstdint>
#include <list>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "LinkFixture.h"
#include "board/Actors.h"
#include "board/Board.h"
#include "board/Helper.h"
#include "businesslogic/vtx/hw/board/Mutable.h"
#include "businesslogic/vtx/hw/board/ServiceLogger.h"
#include "kx/testing/Wait.h"
#include "lgb/code/Codes.h"

namespace businesslogic::vtx::hw::test {
namespace {

using namespace std::chrono_literals;

/// The order in which parts went.
using Releases = std::vector<std::string>;

// Writes its name into a shared list when destroyed, which makes the order of destruction visible.
// It holds the list by reference, so the list must outlive the part.
struct Part
{
    Part(std::string name, Releases& releases) : m_name(std::move(name)), m_releases(releases) {}
    ~Part() { m_releases.push_back(m_name); }
    std::string m_name;
    Releases& m_releases;
};

struct TestTypeplate : Part
{
    // Passes its own name, "tp", to the base, so its release is recorded like that of the other
    // parts. `readable` is the result read() will report.
    TestTypeplate(bool readable, Releases& releases) : Part("tp", releases), m_readable(readable) {}
    bool read() { return m_readable; }
    bool m_readable;
};

enum class TestType
{
    none,
    acb,
};

using TestBoard = Board<TestTypeplate, Part, Part, TestType>;
using TestInternals = BoardInternals<TestTypeplate, Part, Part>;

TestInternals parts(bool readable, Releases& releases)
{
    // Created in the order typeplate, input, output; the tests expect them to go the opposite way.
    TestInternals internals;
    internals.tp = std::make_unique<TestTypeplate>(readable, releases);
    internals.in = std::make_unique<Part>("in", releases);
    internals.out = std::make_unique<Part>("out", releases);
    return internals;
}

TEST(BoardTest, ABoardReadsItsTypeplateOnceAndReleasesOutputInputTypeplate)
{
    // An unreadable typeplate does not stop the board from being built. It then reports itself as
    // not initialized and its error as set.
    for (const bool readable : {true, false}) {
        SCOPED_TRACE(readable);
        Releases releases;
        {
            auto internals = parts(readable, releases);
            // Taken before the move, to show below that the board holds this very object and not
            // another one.
            const Part* in = internals.in.get();
            const TestBoard board(std::move(internals), TestType::acb, BusModule{0, 0});
            // The board has taken all three parts, so the caller's pointers are empty. That is why
            // the releases seen later can only come from the board.
            EXPECT_FALSE(internals.tp || internals.in || internals.out);
            EXPECT_EQ(board.isInitialized(), readable);
            EXPECT_EQ(board.error().value(), !readable);
            EXPECT_EQ(board.type(), TestType::acb);
            EXPECT_EQ(board.addr(), (BusModule{0, 0}));
            EXPECT_EQ(&board.in(), in);
            EXPECT_TRUE(releases.empty());
        }
        // Checked after the inner block has ended and the board is gone: output first, typeplate
        // last.
        EXPECT_EQ(releases, (Releases{"out", "in", "tp"}));
    }
}

TEST(BoardTest, AMissingPartThrowsAndReleasesThePartsHandedOver)
{
    Releases releases;
    auto internals = parts(true, releases);
    internals.out.reset();
    // Resetting the output part has just recorded "out". Clearing the list leaves only what the
    // failed construction releases.
    releases.clear();
    try {
        TestBoard board(std::move(internals), TestType::acb, BusModule{});
        FAIL() << "built without an output part";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "got nullptr for at least one board internal!");
    }
    // `internals` is still alive here, so these entries show that the failed constructor had taken
    // the two remaining parts and freed them itself, input before typeplate.
    EXPECT_EQ(releases, (Releases{"in", "tp"}));
}

TEST(HelperTest, TheHeaderCarriesTypesFlagAndTheBodyLengthLittleEndian)
{
    struct Case
    {
        eHWMAJORTYPE major;
        unsigned int hwType;
        unsigned int total;
        std::uint8_t length0;
        std::uint8_t length1;
    };
    // The length is the total less the 37 header bytes, low byte first: 498 - 37 = 461 = 0x01cd
    // gives 0xcd, 0x01, and 43 - 37 = 6. A total of 0 gives 0 and must not wrap below zero.
    for (const Case& c : {Case{eHWMAJORTYPE_ACB, 1, 498, 0xcd, 0x01}, Case{eHWMAJORTYPE_PAB, 3, 43, 6, 0},
                          Case{eHWMAJORTYPE_AMP, 7, 233, 196, 0}, Case{eHWMAJORTYPE_PD, 1, 0, 0, 0}}) {
        SCOPED_TRACE(c.total);
        const auto header = helper::createShmCmdHeader(c.major, c.hwType, c.total);
        const auto bytes = helper::toBinData(&header, sizeof header);
        // Exactly 37 bytes also means that the header has no padding; padding would shift whatever
        // follows it in a command.
        ASSERT_EQ(bytes.size(), 37u);
        std::vector<unsigned char> expected(37, 0);
        expected[0] = static_cast<unsigned char>(c.major);
        expected[1] = static_cast<unsigned char>(c.hwType);
        expected[34] = 1;
        expected[35] = c.length0;
        expected[36] = c.length1;
        EXPECT_EQ(bytes, expected);
    }
}

// A family of two outputs of each kind that the ACB does not have: the
// hooks for RF attenuators and DACs with the family's own entries.
struct TestCmd : kxsharedmemory::HwAccessCmd<60>
{
};

enum TestCh : unsigned int
{
    // The number of channels and also the first invalid one: 0 and 1 are usable.
    TestCh_COUNT = 2,
};

struct TestDacAdd
{
    std::uint8_t mode;
};

} // namespace
} // namespace businesslogic::vtx::hw::test

namespace businesslogic::vtx::hw {

// A specialization has to stand in a namespace enclosing its template, so the test namespaces are
// closed for it and reopened afterwards. It must also come before the first use of ActorsBase with
// TestCmd.
template <>
struct HwAccessLayout<test::TestCmd>
{
    [[maybe_unused]] static constexpr std::size_t gpioOffset = 37; // the layout has it; these tests drive no GPIO
    // Two attenuator entries of 3 bytes fill 41 to 46 and end where the DACs begin. Two DAC
    // entries of 6 bytes fill 47 to 58, within the 60-byte command. A change to one size or offset
    // has to keep the areas apart.
    static constexpr std::size_t rfAttOffset = 41;
    static constexpr std::size_t rfAttSize = 3;
    static constexpr std::size_t dacOffset = 47;
    static constexpr std::size_t dacSize = 6;

    static void writeRfAtt(unsigned char* entry, unsigned int value)
    {
        entry[0] = 1;
        // Two bytes, low byte first; value bits above the lowest 16 are cut off.
        hwaccess::putLe16(entry + 1, static_cast<std::uint16_t>(value));
    }
    static void writeDac(unsigned char* entry, const ActorsValuesDac<test::TestCh, test::TestDacAdd>& value, bool flag)
    {
        entry[0] = 1;
        hwaccess::putLe32(entry + 1, value.value);
        // The mode is written only with the flag set; otherwise the byte is 0 whatever the caller
        // passed.
        entry[5] = flag ? value.add.mode : 0;
    }
};

} // namespace businesslogic::vtx::hw

namespace businesslogic::vtx::hw::test {
namespace {

/// Records binary requests and accepts them.
class RecordingClient : public IUBlazeClient
{
public:
    using IUBlazeClient::Get;
    using IUBlazeClient::Set;
    bool Set(const std::string&, unsigned int, const std::list<std::string>&) override { return false; }
    bool Set(const char* name, unsigned int dataType, const std::vector<unsigned char>& request) override
    {
        // Keeps a copy of the bytes, so that a test can compare them after the call has returned.
        sent.push_back({name, dataType, request});
        return true;
    }
    bool Get(const std::string&, unsigned int, const std::list<std::string>&, std::list<std::string>&) const override
    {
        return false;
    }
    bool Get(const char*, unsigned int, const std::vector<unsigned char>&, std::vector<unsigned char>&) const override
    {
        return false;
    }
    std::string IdStr() const override { return "test"; }

    struct Request
    {
        std::string name;
        unsigned int dataType;
        std::vector<unsigned char> bytes;
    };
    std::vector<Request> sent;
};

TEST(ActorsTest, FamiliesLayOutTheirOwnAttenuatorAndDacEntries)
{
    tarvel::system::test::LoggingFixture logs;
    RecordingClient client;
    ActorsBase<TestCmd> actors(client, eHWMAJORTYPE_AMP, 5);

    // Only channel 1 is set. Its entry starts at 41 + 1 * 3 = 44 and reads 1, 0x34, 0x12, while
    // the entry of channel 0 stays all zero.
    EXPECT_TRUE(actors.setRfAtts(
        "att", std::vector<ActorsValues<TestCh, unsigned int>>{{static_cast<TestCh>(1), 0x1234}}, TestCh_COUNT));
    EXPECT_TRUE(actors.setDacs("dac",
                               std::vector<ActorsValuesDac<TestCh, TestDacAdd>>{
                                   {static_cast<TestCh>(0), 0xaabbccdd, {7}}, {static_cast<TestCh>(1), 3, {9}}},
                               TestCh_COUNT, true));
    // Channel 2 is the first one out of range. The call fails before anything is sent, so the
    // client still has two requests.
    EXPECT_FALSE(actors.setDacs("dac", std::vector<ActorsValuesDac<TestCh, TestDacAdd>>{{TestCh_COUNT, 1, {1}}},
                                TestCh_COUNT, false));

    ASSERT_EQ(client.sent.size(), 2u);
    std::vector<unsigned char> att(60, 0);
    att[0] = 3;
    att[1] = 5;
    att[34] = 1;
    // The body length in the header: 60 - 37 = 23.
    att[35] = 23;
    // Copied before the attenuator bytes are filled in, so both expectations share the header and
    // nothing else.
    std::vector<unsigned char> dac = att;
    att[44] = 1;
    att[45] = 0x34;
    att[46] = 0x12;
    EXPECT_EQ(client.sent[0].name, "att");
    EXPECT_EQ(client.sent[0].dataType, 4u);
    EXPECT_EQ(client.sent[0].bytes, att);
    // Channel 0 starts at 47 and channel 1 at 47 + 6 = 53. The value 3 needs only its lowest byte,
    // so 55 to 57 stay 0; the modes 7 and 9 stand at 52 and 58 because the flag is true.
    for (const auto& [at, byte] : std::vector<std::pair<std::size_t, unsigned char>>{
             {47, 1}, {48, 0xdd}, {49, 0xcc}, {50, 0xbb}, {51, 0xaa}, {52, 7}, {53, 1}, {54, 3}, {58, 9}}) {
        dac[at] = byte;
    }
    EXPECT_EQ(client.sent[1].bytes, dac);
    EXPECT_NE(logs.output().find("setDacs Invalid channel 2 max: 2"), std::string::npos);
}

/// A wall clock that moves only when slept on, and sleeps at most `maxStep`
/// at a time (a sleep may end early).
class SteppingUtcClock : public helper::IUtcClock
{
public:
    SteppingUtcClock(TimePoint start, std::chrono::nanoseconds maxStep) : m_now(start), m_maxStep(maxStep) {}

    TimePoint now() const override { return m_now; }
    void sleepFor(std::chrono::nanoseconds duration) const override
    {
        // Sleeping less than asked is allowed here, so the caller has to look at the clock again
        // and not count on one sleep.
        const auto step = std::min(duration, m_maxStep);
        m_now += std::chrono::duration_cast<TimePoint::duration>(step);
        m_slept += step;
        ++m_sleeps;
    }

    // Mutable because sleepFor is const in the interface and still has to move the clock.
    mutable TimePoint m_now;
    const std::chrono::nanoseconds m_maxStep;
    mutable std::chrono::nanoseconds m_slept{0};
    mutable unsigned m_sleeps = 0;
};

/// 5 March 2024, 13:06:59 UTC plus `fraction`.
helper::IUtcClock::TimePoint march5(std::chrono::milliseconds fraction)
{
    using namespace std::chrono;
    const sys_days day = year{2024} / March / 5;
    // A fraction of a whole second carries over: 1000 ms gives 13:07:00 exactly.
    return time_point_cast<system_clock::duration>(day + 13h + 6min + 59s + fraction);
}

class ScopedUtcClock
{
public:
    // Installs the clock for the lifetime of this object and remembers the one it replaced, so the
    // global setting is put back even when a test leaves early.
    explicit ScopedUtcClock(helper::IUtcClock& clock) : m_previous(helper::setUtcClock(&clock)) {}
    ~ScopedUtcClock() { helper::setUtcClock(m_previous); }

private:
    helper::IUtcClock* m_previous;
};

TEST(HelperTest, TimeUtcSleepsToTheNextSecondAndWritesIt)
{
    struct Case
    {
        std::chrono::milliseconds start;
        std::chrono::nanoseconds maxStep;
        std::string text;
        std::chrono::nanoseconds slept;
    };
    const std::vector<Case> cases = {
        {250ms, 10s, "05 03 24 13 07 00", 750ms},
        // Sleeps that end early: it sleeps again, never beyond the second.
        {250ms, 300ms, "05 03 24 13 07 00", 750ms},
        // On the very start of a second it waits for the next one.
        {1000ms, 10s, "05 03 24 13 07 01", 1000ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " after " + std::to_string(c.slept.count()));
        // Declared before the guard and so destroyed after it: the previous clock is back in place
        // before this one goes away.
        SteppingUtcClock clock(march5(c.start), c.maxStep);
        ScopedUtcClock installed(clock);
        // From 59.250 s, steps of at most 300 ms take 300 + 300 + 150 ms to the full minute. The
        // last sleep is cut to what remains, which keeps the sum at 750 ms.
        EXPECT_EQ(helper::timeUTC(), c.text);
        EXPECT_EQ(clock.m_slept, c.slept);
    }
}

TEST(MutableTest, ThresholdsGrowWhileMuted)
{
    Mutable mutableInput;
    EXPECT_DOUBLE_EQ(mutableInput.getVoltVDDCompareVal(), 0.2);
    EXPECT_DOUBLE_EQ(mutableInput.getDrainCurrCompareVal(), 5.0);
    mutableInput.muteEnabled(true);
    EXPECT_DOUBLE_EQ(mutableInput.getVoltVDDCompareVal(), 0.8);
    EXPECT_DOUBLE_EQ(mutableInput.getDrainCurrCompareVal(), 100.0);
    // Muting is a switch and not a lasting change: turning it off brings the voltage threshold
    // back from 0.8 to 0.2.
    mutableInput.muteEnabled(false);
    EXPECT_DOUBLE_EQ(mutableInput.getVoltVDDCompareVal(), 0.2);
}

class ServiceLoggerTest : public ::testing::Test
{
protected:
    // Declared before the logger, so the log capture is in place before the logger is built and
    // goes after it.
    tarvel::system::test::LoggingFixture m_logs;
    ServiceLogger m_logger;
};

TEST_F(ServiceLoggerTest, WithoutASinkTheEntryIsDroppedWithAnError)
{
    // Logging without a sink must not throw; the only trace is the error in the general log.
    m_logger.log("text", lgb::code::WService());
    EXPECT_NE(m_logs.output().find("service logging is not connected! Check that!"), std::string::npos);
}

TEST_F(ServiceLoggerTest, TheSinkGetsAServiceOnlyEntryWithTextAndCode)
{
    std::vector<tarvel::vop::vtx::logbook::Entry> received;
    m_logger.setSink([&](const tarvel::vop::vtx::logbook::Entry& entry) { received.push_back(entry); });

    m_logger.log("Got invalid value and unpublish node for acb", lgb::code::WService());

    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].value.description, "Got invalid value and unpublish node for acb");
    // The entry's type and code come from the WService code passed along: a warning with code 0.
    EXPECT_EQ(received[0].value.type, tarvel::vop::vtx::enums::LogbookEntryType::warning);
    EXPECT_EQ(received[0].value.code, 0u);
}

TEST_F(ServiceLoggerTest, AReplacedSinkIsNotCalledAgainAndAThrowingSinkLosesOnlyItsEntry)
{
    unsigned first = 0;
    m_logger.setSink([&](const tarvel::vop::vtx::logbook::Entry&) { ++first; });
    m_logger.log("one", lgb::code::WService());
    // Replaces the counting sink. The second entry goes to this one alone, so `first` stays at 1.
    m_logger.setSink([](const tarvel::vop::vtx::logbook::Entry&) { throw std::runtime_error("no logbook"); });

    // The exception is caught inside log(), and its text turns up in the general log.
    EXPECT_NO_THROW(m_logger.log("two", lgb::code::WService()));

    EXPECT_EQ(first, 1u);
    EXPECT_NE(m_logs.output().find("no logbook"), std::string::npos);
}

TEST_F(ServiceLoggerTest, ReplacingTheSinkWaitsForARunningOne)
{
    std::atomic<bool> inside{false};
    std::atomic<bool> release{false};
    std::atomic<bool> oldCalledLate{false};
    std::atomic<bool> replaced{false};
    // Holds the log call inside the sink until released, so the replacement below meets a sink
    // that is surely running. If it finds the replacement already done on its way out, setSink
    // returned too early.
    m_logger.setSink([&](const tarvel::vop::vtx::logbook::Entry&) {
        inside = true;
        while (!release) {
            std::this_thread::sleep_for(1ms);
        }
        if (replaced) {
            oldCalledLate = true;
        }
    });
    std::thread logging([&] { m_logger.log("slow", lgb::code::WService()); });
    // The replacing thread may start only once the old sink has been entered; otherwise the new
    // sink could be set first and there would be nothing to wait for.
    ASSERT_TRUE(kx::testing::waitUntil([&] { return inside.load(); }));
    std::thread replacing([&] {
        m_logger.setSink([](const tarvel::vop::vtx::logbook::Entry&) {});
        replaced = true;
    });
    // The replacement cannot finish while the old sink runs.
    std::this_thread::sleep_for(20ms);
    // The pause gives a setSink that does not wait the time to finish. A thread that starts late
    // leaves `replaced` false as well, so slow scheduling cannot make this check fail.
    EXPECT_FALSE(replaced.load());
    // Has to come before the joins: the sink waits for it, and the replacement waits for the sink.
    release = true;
    logging.join();
    replacing.join();
    EXPECT_TRUE(replaced.load());
    EXPECT_FALSE(oldCalledLate.load());
}

} // namespace
} // namespace businesslogic::vtx::hw::test

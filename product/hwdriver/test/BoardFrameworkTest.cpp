// What every board shares: the board aggregate and its parts' lifetime, the
// command header, the UTC time text on an injected clock, the mute
// thresholds and the service logger's sink.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "LinkFixture.h"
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

struct Part
{
    Part(std::string name, Releases& releases) : m_name(std::move(name)), m_releases(releases) {}
    ~Part() { m_releases.push_back(m_name); }
    std::string m_name;
    Releases& m_releases;
};

struct TestTypeplate : Part
{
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
    TestInternals internals;
    internals.tp = std::make_unique<TestTypeplate>(readable, releases);
    internals.in = std::make_unique<Part>("in", releases);
    internals.out = std::make_unique<Part>("out", releases);
    return internals;
}

TEST(BoardTest, ABoardReadsItsTypeplateOnceAndReleasesOutputInputTypeplate)
{
    for (const bool readable : {true, false}) {
        SCOPED_TRACE(readable);
        Releases releases;
        {
            auto internals = parts(readable, releases);
            const Part* in = internals.in.get();
            const TestBoard board(std::move(internals), TestType::acb, BusModule{0, 0});
            EXPECT_FALSE(internals.tp || internals.in || internals.out);
            EXPECT_EQ(board.isInitialized(), readable);
            EXPECT_EQ(board.error().value(), !readable);
            EXPECT_EQ(board.type(), TestType::acb);
            EXPECT_EQ(board.addr(), (BusModule{0, 0}));
            EXPECT_EQ(&board.in(), in);
            EXPECT_TRUE(releases.empty());
        }
        EXPECT_EQ(releases, (Releases{"out", "in", "tp"}));
    }
}

TEST(BoardTest, AMissingPartThrowsAndReleasesThePartsHandedOver)
{
    Releases releases;
    auto internals = parts(true, releases);
    internals.out.reset();
    releases.clear();
    try {
        TestBoard board(std::move(internals), TestType::acb, BusModule{});
        FAIL() << "built without an output part";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "got nullptr for at least one board internal!");
    }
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
    for (const Case& c : {Case{eHWMAJORTYPE_ACB, 1, 498, 0xcd, 0x01}, Case{eHWMAJORTYPE_PAB, 3, 43, 6, 0},
                          Case{eHWMAJORTYPE_AMP, 7, 233, 196, 0}, Case{eHWMAJORTYPE_PD, 1, 0, 0, 0}}) {
        SCOPED_TRACE(c.total);
        const auto header = helper::createShmCmdHeader(c.major, c.hwType, c.total);
        const auto bytes = helper::toBinData(&header, sizeof header);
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

/// A wall clock that moves only when slept on, and sleeps at most `maxStep`
/// at a time (a sleep may end early).
class SteppingUtcClock : public helper::IUtcClock
{
public:
    SteppingUtcClock(TimePoint start, std::chrono::nanoseconds maxStep) : m_now(start), m_maxStep(maxStep) {}

    TimePoint now() const override { return m_now; }
    void sleepFor(std::chrono::nanoseconds duration) const override
    {
        const auto step = std::min(duration, m_maxStep);
        m_now += std::chrono::duration_cast<TimePoint::duration>(step);
        m_slept += step;
        ++m_sleeps;
    }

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
    return time_point_cast<system_clock::duration>(day + 13h + 6min + 59s + fraction);
}

class ScopedUtcClock
{
public:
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
        SteppingUtcClock clock(march5(c.start), c.maxStep);
        ScopedUtcClock installed(clock);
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
    mutableInput.muteEnabled(false);
    EXPECT_DOUBLE_EQ(mutableInput.getVoltVDDCompareVal(), 0.2);
}

class ServiceLoggerTest : public ::testing::Test
{
protected:
    tarvel::system::test::LoggingFixture m_logs;
    ServiceLogger m_logger;
};

TEST_F(ServiceLoggerTest, WithoutASinkTheEntryIsDroppedWithAnError)
{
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
    EXPECT_EQ(received[0].value.type, tarvel::vop::vtx::enums::LogbookEntryType::warning);
    EXPECT_EQ(received[0].value.code, 0u);
}

TEST_F(ServiceLoggerTest, AReplacedSinkIsNotCalledAgainAndAThrowingSinkLosesOnlyItsEntry)
{
    unsigned first = 0;
    m_logger.setSink([&](const tarvel::vop::vtx::logbook::Entry&) { ++first; });
    m_logger.log("one", lgb::code::WService());
    m_logger.setSink([](const tarvel::vop::vtx::logbook::Entry&) { throw std::runtime_error("no logbook"); });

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
    ASSERT_TRUE(kx::testing::waitUntil([&] { return inside.load(); }));
    std::thread replacing([&] {
        m_logger.setSink([](const tarvel::vop::vtx::logbook::Entry&) {});
        replaced = true;
    });
    // The replacement cannot finish while the old sink runs.
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(replaced.load());
    release = true;
    logging.join();
    replacing.join();
    EXPECT_TRUE(replaced.load());
    EXPECT_FALSE(oldCalledLate.load());
}

} // namespace
} // namespace businesslogic::vtx::hw::test

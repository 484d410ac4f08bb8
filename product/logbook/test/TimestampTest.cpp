#include "lgb/Timestamp.h"

#include <ctime>
#include <regex>

#include <gtest/gtest.h>

#include "kx/testing/Env.h"

namespace lgb::test {
namespace {

// Sets TZ while it lives; the zone in force comes back at the end.
class ScopedZone
{
public:
    explicit ScopedZone(const std::string& zone) : m_env("TZ", zone) {}
    ~ScopedZone() { ::tzset(); }

private:
    kx::testing::ScopedEnv m_env;
};

TEST(LocalTimeOffset, IsSignAndFourDigitsOfTheZoneInForce)
{
    // POSIX zone texts, so that no time-zone database is needed; the sign of
    // POSIX offsets is the other way round.
    const std::pair<const char*, const char*> cases[] = {
        {"UTC0", "+0000"},
        {"EST5", "-0500"},
        {"IST-5:30", "+0530"},
        {"<+1245>-12:45", "+1245"},
        {"<-0930>9:30", "-0930"},
    };
    for (const auto& [zone, offset] : cases) {
        SCOPED_TRACE(zone);
        ScopedZone scoped(zone);
        EXPECT_EQ(timestamp::localTimeOffset(), offset);
    }
    EXPECT_TRUE(std::regex_match(timestamp::localTimeOffset(), std::regex("[+-][0-9]{4}")));
}

TEST(TimestampNow, TakesTheSystemAndTheSteadyClockAndTheOffset)
{
    ScopedZone zone("IST-5:30");
    const auto ns = [](auto timePoint) {
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(timePoint.time_since_epoch()).count());
    };
    const auto wallBefore = ns(std::chrono::system_clock::now());
    const auto steadyBefore = ns(std::chrono::steady_clock::now());
    const auto stamp = timestamp::now();
    const auto wallAfter = ns(std::chrono::system_clock::now());
    const auto steadyAfter = ns(std::chrono::steady_clock::now());

    EXPECT_GE(stamp.sinceEpochInNs, wallBefore);
    EXPECT_LE(stamp.sinceEpochInNs, wallAfter);
    EXPECT_GE(stamp.sinceStartUpInNs, steadyBefore);
    EXPECT_LE(stamp.sinceStartUpInNs, steadyAfter);
    EXPECT_EQ(stamp.localTimeOffset, "+0530");
}

} // namespace
} // namespace lgb::test

#include "lgb/Timestamp.h"

#include <chrono>
#include <ctime>
#include <iomanip>
#include <sstream>

namespace lgb::timestamp {

namespace {

std::uint64_t countInNs(auto timePoint)
{
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(timePoint.time_since_epoch()).count());
}

} // namespace

tarvel::vop::common::structs::Timestamp now()
{
    const auto wallClock = std::chrono::system_clock::now();
    const auto steadyClock = std::chrono::steady_clock::now();
    return {
        .sinceEpochInNs = countInNs(wallClock),
        .sinceStartUpInNs = countInNs(steadyClock),
        .localTimeOffset = localTimeOffset(),
    };
}

std::string localTimeOffset()
{
    // localtime_r, unlike localtime, need not look at the zone again: tzset
    // first, so a zone changed while the process runs counts.
    ::tzset();
    const std::time_t seconds = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    std::ostringstream text;
    text << std::put_time(&local, "%z");
    return text.str();
}

} // namespace lgb::timestamp

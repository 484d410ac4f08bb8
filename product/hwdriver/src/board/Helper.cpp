/*
 * Builds command headers, copies raw bytes and produces the UTC time text. The time text takes its
 * clock from one process-wide atomic pointer that setUtcClock swaps; null there selects the system
 * clock. timeUTC picks its clock once on entry, so a swap during its wait takes effect only with
 * the next call.
 */
#include "board/Helper.h"

#include <atomic>
#include <cstring>
#include <ctime>

#include "tarvel/system/Thread.h"

namespace businesslogic::vtx::hw::helper {

namespace {

class SystemUtcClock : public IUtcClock
{
public:
    TimePoint now() const override { return std::chrono::system_clock::now(); }
    void sleepFor(std::chrono::nanoseconds duration) const override
    {
        tarvel::system::this_thread::sleep_for(duration);
    }
};

SystemUtcClock g_systemClock;
// Only the pointer is shared; the clock it points to synchronises itself.
std::atomic<IUtcClock*> g_clock{nullptr};

const IUtcClock& currentClock()
{
    IUtcClock* installed = g_clock.load();
    return installed != nullptr ? *installed : g_systemClock;
}

} // namespace

SHARED_SHMMSG_HWACCESS_CMD_HEADER createShmCmdHeader(eHWMAJORTYPE major, unsigned int hwType, unsigned int totalSize)
{
    SHARED_SHMMSG_HWACCESS_CMD_HEADER header{};
    header.hwMajor = static_cast<std::uint8_t>(major);
    header.hwMinor = static_cast<std::uint8_t>(hwType);
    header.flags = 1;
    // A total of 40 leaves a body of 3, stored as bytes 3 and 0. The comparison comes first
    // because the unsigned subtraction would wrap to a huge length for a total below 37.
    const unsigned int length =
        totalSize > kxsharedmemory::kHwAccessHeaderLength ? totalSize - kxsharedmemory::kHwAccessHeaderLength : 0;
    // Little-endian whatever the host: the MicroBlaze reads it so.
    const unsigned char bytes[2] = {static_cast<unsigned char>(length & 0xff),
                                    static_cast<unsigned char>((length >> 8) & 0xff)};
    std::memcpy(reinterpret_cast<unsigned char*>(&header) +
                    offsetof(SHARED_SHMMSG_HWACCESS_CMD_HEADER, length), // packed field
                bytes, sizeof bytes);
    return header;
}

std::vector<unsigned char> toBinData(const void* data, std::size_t size)
{
    const auto* first = static_cast<const unsigned char*>(data);
    return {first, first + size};
}

IUtcClock* setUtcClock(IUtcClock* clock)
{
    // Swapping in one atomic step gives each of two concurrent callers the clock it really
    // replaced.
    return g_clock.exchange(clock);
}

std::string timeUTC()
{
    using std::chrono::seconds;
    const IUtcClock& clock = currentClock();
    const auto first = std::chrono::floor<seconds>(clock.now());
    auto moment = clock.now();
    // Sleep to the start of the next second rather than spin; a sleep that
    // ends early just sleeps again.
    while (std::chrono::floor<seconds>(moment) == first) {
        // With first at 12 s and moment at 12.3 s this sleeps 0.7 s; moment still lies in the
        // first second here, so the duration is positive.
        clock.sleepFor(first + seconds(1) - moment);
        moment = clock.now();
    }
    // Waking at 13.002 s gives the text for 13 s.
    const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::floor<seconds>(moment));
    std::tm utc{};
    gmtime_r(&t, &utc);
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%d %m %y %H %M %S", &utc);
    return {text, length};
}

} // namespace businesslogic::vtx::hw::helper

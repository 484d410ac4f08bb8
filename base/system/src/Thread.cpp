/*
 * Puts the calling thread to sleep and names it through the POSIX calls, keeping names within the
 * kernel's length limit.
 */
#include "tarvel/system/Thread.h"

#include <cerrno>

#include <pthread.h>

namespace tarvel::system {

namespace {
// The kernel's comm field holds 16 bytes including the terminating zero.
constexpr std::size_t MaxThreadNameLength = 15;
} // namespace

namespace this_thread {

// 1.5 s becomes tv_sec 1 and tv_nsec 500000000. A negative duration would give a negative tv_nsec,
// which is why sleep_for returns early for it.
timespec to_timespec(const std::chrono::nanoseconds& d)
{
    constexpr std::chrono::nanoseconds::rep NanosPerSecond = 1'000'000'000;
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(d.count() / NanosPerSecond);
    ts.tv_nsec = static_cast<long>(d.count() % NanosPerSecond);
    return ts;
}

void sleep_for(const std::chrono::nanoseconds& d)
{
    if (d.count() <= 0) {
        return;
    }
    timespec request = to_timespec(d);
    timespec remaining{};
    // clock_nanosleep returns the error number instead of setting errno.
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &request, &remaining) == EINTR) {
        // A signal ended the sleep early; going on with the rest keeps the total at d instead of
        // starting over.
        request = remaining;
    }
}

void setThreadName(const std::string& name)
{
    if (name.size() <= MaxThreadNameLength) {
        pthread_setname_np(pthread_self(), name.c_str());
        return;
    }
    // pthread_setname_np refuses longer names outright, so 14 characters are kept and "#" marks
    // the cut.
    const std::string cut = name.substr(0, MaxThreadNameLength - 1) + "#";
    pthread_setname_np(pthread_self(), cut.c_str());
}

} // namespace this_thread

void setCyclicThreadName(const std::string& name)
{
    this_thread::setThreadName(name.empty() ? std::string("Cyclic") : "C#" + name);
}

} // namespace tarvel::system

/*
 * Turns a time-out into one fixed point in time and waits for a descriptor against it, so that
 * several waits can share a single limit.
 */
#include "SocketWait.h"

#include <boost/asio/error.hpp>

#include <cerrno>

#include <poll.h>

namespace redisclient {

Deadline deadlineAfter(std::chrono::microseconds timeout)
{
    if (timeout.count() <= 0) {
        return std::nullopt;
    }
    return std::chrono::steady_clock::now() + timeout;
}

boost::system::error_code waitReady(int fd, short events, const Deadline& deadline)
{
    for (;;) {
        timespec remaining{};
        timespec* limit = nullptr;
        if (deadline) {
            // Worked out anew in each round, so signals cannot stretch the wait. A deadline
            // already past gives timed_out without polling.
            const auto left = *deadline - std::chrono::steady_clock::now();
            if (left <= std::chrono::steady_clock::duration::zero()) {
                return boost::asio::error::timed_out;
            }
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            // 1.5 s left becomes 1 s and 500,000,000 ns. Without a deadline limit stays null and
            // ppoll waits indefinitely.
            remaining.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
            remaining.tv_nsec = static_cast<long>(ns % 1'000'000'000);
            limit = &remaining;
        }
        pollfd p{fd, events, 0};
        const int n = ::ppoll(&p, 1, limit, nullptr);
        if (n > 0) {
            return {};
        }
        if (n < 0 && errno != EINTR) {
            return {errno, boost::system::system_category()};
        }
        // n == 0 (time-out) or EINTR: the top of the loop decides.
    }
}

} // namespace redisclient

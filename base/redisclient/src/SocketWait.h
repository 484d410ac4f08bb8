#pragma once

#include <boost/system/error_code.hpp>

#include <chrono>
#include <optional>

namespace redisclient {

using Deadline = std::optional<std::chrono::steady_clock::time_point>;

/// A deadline `timeout` from now; none for a zero time-out (no limit).
Deadline deadlineAfter(std::chrono::microseconds timeout);

/// Waits until the socket `fd` is ready for `events` (poll flags) or the
/// deadline passes (timed_out). Errors and hang-ups count as ready: the
/// following read or write reports them.
boost::system::error_code waitReady(int fd, short events, const Deadline& deadline);

} // namespace redisclient

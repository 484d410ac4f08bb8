#pragma once

#include <chrono>
#include <string>

#include <time.h>

namespace tarvel::system {

namespace this_thread {

/// Splits a duration into whole seconds and the nanosecond remainder.
timespec to_timespec(const std::chrono::nanoseconds& d);

/// Sleeps on the monotonic clock (clock_nanosleep). A signal that interrupts
/// the sleep does not shorten it: the rest is slept. Zero, negative and
/// otherwise invalid durations return at once, without report.
void sleep_for(const std::chrono::nanoseconds& d);

/// Names the calling thread as `ps`, `top` and /proc show it. The kernel keeps
/// 15 characters: a longer name becomes its first 14 characters and "#", so
/// a cut name stays recognisable as cut.
void setThreadName(const std::string& name);

} // namespace this_thread

/// Names a cyclic thread: "C#" followed by `name`, or "Cyclic" when `name`
/// is empty (cut as setThreadName cuts).
void setCyclicThreadName(const std::string& name);

} // namespace tarvel::system

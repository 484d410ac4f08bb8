#pragma once

#include <functional>
#include <vector>

namespace businesslogic::vtx {

/// Calls the functions in order on the caller's thread and answers true when
/// none returned false. Empty functions are skipped (not counted as failed).
/// An exception of a function leaves at once; the later ones are not called.
bool executeAll(std::vector<std::function<bool()>> const& functions);

/// As above, then logs the outcome under `name`: at error level
/// "<name> 2 of 5 items failed", at debug level "<name> all 5 items ok"
/// (the count includes empty functions).
bool executeAll(char const* name, std::vector<std::function<bool()>> const& functions);

namespace common {

/// Runs each function on a new thread of its own (std::async) and returns
/// when all have ended. The functions must be safe to run at the same time.
/// An exception of a function (std::bad_function_call for an empty one)
/// reaches the caller after all functions have ended; of several, the first
/// in list order.
void executeSimultaneously(std::vector<std::function<void()>> const& functions);

/// As above; answers true when no function returned false. Each false is
/// logged at warning level "operator() function failed"; the other
/// functions still run to their end.
bool executeSimultaneously(std::vector<std::function<bool()>> const& functions);

/// Names the calling thread with the last 15 characters of `name` (the
/// operating system's limit; the leading ones are dropped, unlike the base
/// library's cut); a null pointer gives an empty name.
void setThreadName(char const* name);

} // namespace common

} // namespace businesslogic::vtx

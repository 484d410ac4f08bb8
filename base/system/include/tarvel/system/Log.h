#pragma once

// Logging front end of every library and program. The call sites test the
// level first and build the message only when it is enabled:
//
//     TARVEL_LOG(info, "libTarvelSystem", "value " << x);
//
// The tag names the calling library or program by its file name; the back
// end adds time stamp, severity and thread id. Any thread may log at any
// time.

#include <atomic>
#include <sstream>
#include <string>
#include <utility>

namespace tarvel::system::log::detail {

/// Severities, lowest first. Records show the logging library's names, so
/// a panic record prints as "fatal".
enum class logLevel : int
{
    trace = 0,
    debug = 1,
    info = 2,
    warning = 3,
    error = 4,
    panic = 5,
};

/// The level in force, as its number. Starts at panic, so that only panic
/// messages pass until the process frame has evaluated the options. Written
/// rarely (setLogLevel), read on every log call: relaxed is enough, nothing
/// else is published through it.
extern std::atomic<int> g_LogLevel;

/// True when `level` is at or above the level in force. One load and one
/// comparison: disabled levels cost nothing more.
inline bool isEnabled(logLevel level) noexcept
{
    return static_cast<int>(level) >= g_LogLevel.load(std::memory_order_relaxed);
}

/// Writes one record "<tag>: <text>" with the severity of `level`.
void log(logLevel level, const char* tag, std::ostringstream&& text);

/// Sets the level in force and the matching filter of the back end.
void setLogLevel(logLevel level);
logLevel getLogLevel();

/// Whether the level in force came from the default (no "loglevel" option).
bool isDefaultLogLevel();
void isDefaultLogLevel(bool isDefault);

/// The value of the option "logalways"; it changes no filtering, it is kept
/// for readers such as the log capture.
bool alwaysLog();
void alwaysLog(bool always);

/// The level of a level name: "trace", "debug", "info", "warning", "error",
/// "panic". Throws std::out_of_range ("map::at") for any other name,
/// "fatal" included.
logLevel toOrvelLogLevel(const std::string& name);

} // namespace tarvel::system::log::detail

/// Logs `stream_expr` (a chain of << operands) at `level` (a logLevel
/// enumerator name) with `tag`; the stream is built only when the level is
/// enabled.
#define TARVEL_LOG(level, tag, stream_expr)                                                   \
    do {                                                                                      \
        if (::tarvel::system::log::detail::isEnabled(                                         \
                ::tarvel::system::log::detail::logLevel::level)) {                            \
            std::ostringstream kxLogStream_;                                                  \
            kxLogStream_ << stream_expr;                                                      \
            ::tarvel::system::log::detail::log(::tarvel::system::log::detail::logLevel::level, \
                                               tag, std::move(kxLogStream_));                 \
        }                                                                                     \
    } while (0)

/*
 * Connects the level checks and option flags with the logging back end in log::impl. The threshold
 * is held twice, here in an atomic that can be read without the back end and there as a filter,
 * and setLogLevel changes both. Relaxed ordering is enough because each atomic stands alone.
 */
#include "tarvel/system/Log.h"

#include <map>

#include "tarvel/system/LogImpl.h"

namespace tarvel::system::log::detail {

std::atomic<int> g_LogLevel{static_cast<int>(logLevel::panic)};

namespace {

// Flags of the option evaluation, read by tests and the log capture;
// nothing is published through them.
std::atomic<bool> s_defaultLogLevel{false};
std::atomic<bool> s_alwaysLog{false};

} // namespace

void log(logLevel level, const char* tag, std::ostringstream&& text)
{
    impl::log(level, tag, std::move(text));
}

void setLogLevel(logLevel level)
{
    g_LogLevel.store(static_cast<int>(level), std::memory_order_relaxed);
    impl::setLogLevel(level);
}

logLevel getLogLevel()
{
    return static_cast<logLevel>(g_LogLevel.load(std::memory_order_relaxed));
}

bool isDefaultLogLevel()
{
    return s_defaultLogLevel.load(std::memory_order_relaxed);
}

void isDefaultLogLevel(bool isDefault)
{
    s_defaultLogLevel.store(isDefault, std::memory_order_relaxed);
}

bool alwaysLog()
{
    return s_alwaysLog.load(std::memory_order_relaxed);
}

void alwaysLog(bool always)
{
    s_alwaysLog.store(always, std::memory_order_relaxed);
}

// Names are matched case-sensitively; an unknown one makes at() throw std::out_of_range, which the
// start-up code catches to print the help.
logLevel toOrvelLogLevel(const std::string& name)
{
    static const std::map<std::string, logLevel> levels{
        {"trace", logLevel::trace},     {"debug", logLevel::debug}, {"info", logLevel::info},
        {"warning", logLevel::warning}, {"error", logLevel::error}, {"panic", logLevel::panic},
    };
    return levels.at(name);
}

} // namespace tarvel::system::log::detail

#pragma once

#include <cstddef>
#include <string>

#include "tarvel/system/Log.h"
#include "tarvel/system/test/LoggingFixture.h"

namespace tarvel::vop::test {

/// The converters' error record, without the refused text.
inline constexpr const char* refusalText = "No valid conversion to enum for value ";

/// Captures the log with every level enabled, also in a test program that
/// never runs the process frame (whose level stays at panic otherwise). The
/// level in force comes back at the end.
class LogCapture
{
public:
    LogCapture() : m_savedLevel(system::log::detail::getLogLevel())
    {
        system::log::detail::setLogLevel(system::log::detail::logLevel::trace);
    }
    ~LogCapture() { system::log::detail::setLogLevel(m_savedLevel); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::string output() const { return m_fixture.output(); }
    void reset() { m_fixture.reset(); }

    /// How often `needle` stands in the output.
    std::size_t count(const std::string& needle) const
    {
        const std::string text = output();
        std::size_t found = 0;
        for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
            ++found;
        }
        return found;
    }

private:
    system::test::LoggingFixture m_fixture;
    system::log::detail::logLevel m_savedLevel;
};

} // namespace tarvel::vop::test

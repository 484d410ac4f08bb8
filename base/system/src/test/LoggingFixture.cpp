#include "tarvel/system/test/LoggingFixture.h"

#include <sstream>

#include "tarvel/system/Log.h"
#include "tarvel/system/LogImpl.h"

namespace tarvel::system::test {

namespace detail = tarvel::system::log::detail;

struct LoggingFixture::Capture
{
    std::stringstream text;
    detail::logLevel savedLevel = detail::logLevel::trace;
};

LoggingFixture::LoggingFixture() : m_capture(std::make_unique<Capture>())
{
    log::impl::startStreamLogging(m_capture->text, false);
    if (detail::isDefaultLogLevel()) {
        m_capture->savedLevel = detail::getLogLevel();
        detail::setLogLevel(detail::logLevel::trace);
    }
}

LoggingFixture::~LoggingFixture()
{
    try {
        if (detail::isDefaultLogLevel()) {
            detail::setLogLevel(m_capture->savedLevel);
        }
        log::impl::stopLogging();
    } catch (...) {
        // A destructor must not throw; the capture ends either way.
    }
}

bool LoggingFixture::logAlways() const
{
    return detail::alwaysLog();
}

// The stream is read and reset under the sink's lock: other threads of the
// code under test may be logging into it at the same time.
void LoggingFixture::reset()
{
    log::impl::flushLogger();
    log::impl::withStreamSinkLocked([this] {
        m_capture->text.str(std::string());
        m_capture->text.clear();
    });
}

std::string LoggingFixture::output() const
{
    log::impl::flushLogger();
    std::string text;
    log::impl::withStreamSinkLocked([this, &text] { text = m_capture->text.str(); });
    return text;
}

} // namespace tarvel::system::test

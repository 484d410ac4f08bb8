/*
 * Runs callbacks so that their failures end as warnings, with a limiter bounding how many are
 * written. runProtected sorts the exception by type, report asks the log level and then the
 * limiter, and the number of records dropped meanwhile is appended to the next warning that
 * passes.
 */
#include "CallbackProtection.h"

#include <exception>

#include "tarvel/commframework/Exceptions.h"
#include "tarvel/system/Log.h"

namespace tarvel::commframework::detail {

LogRateLimiter::LogRateLimiter(std::size_t burst, std::chrono::steady_clock::duration window, Clock clock)
    : m_burst(burst), m_window(window), m_clock(std::move(clock))
{
}

LogRateLimiter::Decision LogRateLimiter::next()
{
    // Read before the lock, so another thread may already have set a later m_windowStart; the
    // difference is then negative and the current window simply goes on.
    const auto now = m_clock();
    std::lock_guard<std::mutex> lock(m_mutex);
    // Windows follow the records, not a fixed grid: with a window of 10 s, records at 0 s and 12 s
    // each open one, and the next cannot open before 22 s.
    if (!m_started || now - m_windowStart >= m_window) {
        m_started = true;
        m_windowStart = now;
        m_inWindow = 0;
    }
    if (m_inWindow >= m_burst) {
        ++m_suppressed;
        return {false, 0};
    }
    ++m_inWindow;
    // The count survives the end of a window and is cleared only here. With a burst of 10, 15
    // failures in one window leave 5, which the first record of the next window reports.
    const std::size_t suppressed = m_suppressed;
    m_suppressed = 0;
    return {true, suppressed};
}

std::string describe(const std::exception& e)
{
    if (const auto* own = dynamic_cast<const tarvel::system::Exception*>(&e)) {
        return tarvel::system::extractErrorMessage(*own);
    }
    return e.what();
}

namespace {

LogRateLimiter& failureLogLimiter()
{
    static LogRateLimiter limiter(10, std::chrono::seconds(10));
    return limiter;
}

void report(LogRateLimiter& limiter, const char* what, const std::string& name, const std::string& reason)
{
    // Tested ahead of the limiter, so that warnings the log level discards neither use up the
    // burst nor count as suppressed.
    if (!tarvel::system::log::detail::isEnabled(tarvel::system::log::detail::logLevel::warning)) {
        return;
    }
    const auto decision = limiter.next();
    if (!decision.log) {
        return;
    }
    std::string suppressed;
    if (decision.suppressedBefore > 0) {
        suppressed = " (" + std::to_string(decision.suppressedBefore) + " earlier failures not logged)";
    }
    TARVEL_LOG(warning, "libTarvelCommFramework",
               what << " '" << name << "' failed, dropped: " << reason << suppressed);
}

} // namespace

void runProtected(const char* what, const std::string& name, const std::function<void()>& f)
{
    runProtected(what, name, f, failureLogLimiter());
}

void runProtected(const char* what, const std::string& name, const std::function<void()>& f,
                  LogRateLimiter& limiter)
{
    // Handlers are tried in order: the four specific exceptions must stay ahead of
    // CommunicationException, whose handler would otherwise rethrow them and let a single failed
    // command end the process.
    try {
        f();
    } catch (const SetException& e) {
        report(limiter, what, name, tarvel::system::extractErrorMessage(e));
    } catch (const GetException& e) {
        report(limiter, what, name, tarvel::system::extractErrorMessage(e));
    } catch (const TimeoutException& e) {
        report(limiter, what, name, tarvel::system::extractErrorMessage(e));
    } catch (const UnsubscribeException& e) {
        report(limiter, what, name, tarvel::system::extractErrorMessage(e));
    } catch (const CommunicationException&) {
        // A back-end connection is gone for good (the local server): the
        // process must end, which the worker's protection does.
        throw;
    } catch (const tarvel::system::Exception& e) {
        report(limiter, what, name, tarvel::system::extractErrorMessage(e));
    } catch (const std::exception& e) {
        report(limiter, what, name, e.what());
    } catch (...) {
        report(limiter, what, name, "an exception not derived from std::exception");
    }
}

} // namespace tarvel::commframework::detail

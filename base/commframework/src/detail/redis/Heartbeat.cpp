/*
 * Runs a check on a one-shot timer that is armed again only after the check succeeds, so a slow
 * check delays the next one instead of overlapping it. Control goes from start() to the timer's
 * expiry, on to checkHeartbeat(), and from there either back to start() or to the loss function.
 */
#include "detail/redis/Heartbeat.h"

#include <boost/asio/error.hpp>

#include "tarvel/system/ProtectedRun.h"

namespace tarvel::commframework::redis {

Heartbeat::Heartbeat(std::chrono::milliseconds period) : Heartbeat(period, [] { return true; }, [] {}) {}

Heartbeat::Heartbeat(std::chrono::milliseconds period, std::function<bool()> check, std::function<void()> onLost)
    : m_period(period),
      m_heartbeatCheck(std::move(check)),
      m_onHeartbeatLost(std::move(onLost)),
      m_service(1, tarvel::system::protectedRun),
      m_timer(m_service.native())
{
}

Heartbeat::~Heartbeat()
{
    {
        // Because the flag is set under the timer mutex, a check under way either armed the timer
        // earlier, and stop() cancels that, or sees the flag in start() and returns.
        std::lock_guard lock(m_timerMutex);
        m_closing = true;
    }
    stop();
    // The service's destructor joins the thread; the timer goes after it.
    m_service.resetWork();
    m_service.stop();
}

void Heartbeat::setHeartbeatCheck(std::function<bool()> check)
{
    std::lock_guard lock(m_functionMutex);
    m_heartbeatCheck = std::move(check);
}

void Heartbeat::setOnHeartbeatLost(std::function<void()> onLost)
{
    std::lock_guard lock(m_functionMutex);
    m_onHeartbeatLost = std::move(onLost);
}

void Heartbeat::start()
{
    std::lock_guard lock(m_timerMutex);
    if (m_closing) {
        return;
    }
    if (m_running) {
        m_timer.cancel();
    }
    m_timer.expires_after(m_period);
    m_timer.async_wait([this](const boost::system::error_code& ec) {
        // A cancelled wait still completes, with operation_aborted, and must not run a check.
        if (ec != boost::asio::error::operation_aborted) {
            checkHeartbeat();
        }
    });
    m_running = true;
}

void Heartbeat::stop()
{
    std::lock_guard lock(m_timerMutex);
    if (m_running) {
        m_timer.cancel();
        m_running = false;
    }
}

void Heartbeat::checkHeartbeat()
{
    std::lock_guard lock(m_functionMutex);
    if (m_heartbeatCheck()) {
        start();
        return;
    }
    {
        // Cleared, and the mutex released, before the loss function runs, so that function may
        // call start().
        std::lock_guard timerLock(m_timerMutex);
        m_running = false;
    }
    m_onHeartbeatLost();
}

} // namespace tarvel::commframework::redis

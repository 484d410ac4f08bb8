/*
 * Calls a function again and again on a thread of its own. start queues the first step on an
 * io_context, either the call itself or a wait, and then launches the thread that runs it; the
 * handler of a wait makes the call and arms the next wait. With a period of 100 ms and a call that
 * takes 30 ms, calls therefore begin about 130 ms apart.
 */
#include "tarvel/system/PeriodicTimer.h"

#include <chrono>
#include <thread>
#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include "SteadyTime.h"
#include "tarvel/system/Log.h"
#include "tarvel/system/ProtectedRun.h"

namespace tarvel::system {

class PeriodicTimerImpl
{
public:
    PeriodicTimerImpl(unsigned int periodMs, std::function<void()> fn)
        : protectedCall([fn = std::move(fn)] { protectedRun(fn); }),
          periodMs(periodMs),
          waitTimer(ioContext, detail::saturatingAdd(std::chrono::steady_clock::now(), this->periodMs))
    {
    }

    void reg()
    {
        waitTimer.expires_at(detail::saturatingAdd(std::chrono::steady_clock::now(), periodMs));
        waitTimer.async_wait([this](const boost::system::error_code& ec) {
            // A cancelled wait arrives with an error code and does not arm another, which ends the
            // chain.
            if (!ec) {
                onTimer();
            }
        });
    }

    void onTimer()
    {
        protectedCall();
        reg();
    }

    std::function<void()> protectedCall;
    boost::asio::io_context ioContext;
    std::chrono::milliseconds periodMs;
    // Declared after ioContext and periodMs because its initializer uses both; it is also
    // destroyed before the context it refers to.
    boost::asio::steady_timer waitTimer;
    std::thread timerThread;
};

PeriodicTimer::PeriodicTimer(unsigned int periodMs, std::function<void()> fn)
    : m_impl(std::make_unique<PeriodicTimerImpl>(periodMs, std::move(fn)))
{
}

PeriodicTimer::~PeriodicTimer()
{
    // run() returns after the handler in progress; no further one starts.
    m_impl->ioContext.stop();
    if (m_impl->timerThread.joinable()) {
        m_impl->timerThread.join();
    }
    m_impl->waitTimer.cancel();
}

void PeriodicTimer::start(bool immediately)
{
    if (m_impl->timerThread.joinable()) {
        TARVEL_LOG(debug, "libTarvelSystem", "periodic timer already started, start ignored");
        return;
    }
    if (immediately) {
        // The first call is paced like every other: the next one comes a
        // full period after it returned, however long it took.
        boost::asio::post(m_impl->ioContext, [impl = m_impl.get()] { impl->onTimer(); });
    } else {
        m_impl->reg();
    }
    // Started last: run() returns at once when the context has no work, and the thread would end.
    m_impl->timerThread = std::thread([impl = m_impl.get()] { impl->ioContext.run(); });
}

} // namespace tarvel::system

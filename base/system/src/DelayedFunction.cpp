/*
 * Calls a function once after a delay, or a limited number of times on demand. DelayedFunction
 * owns a thread that runs an io_context; arming sets a timer there, and its expiry runs the
 * function on that thread. RepeatedFunction has no thread and runs its function inside execute().
 */
#include "tarvel/system/DelayedFunction.h"

#include <cstdint>
#include <thread>
#include <utility>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include "SteadyTime.h"
#include "tarvel/system/ProtectedRun.h"

namespace tarvel::system {

class DelayedFunctionImpl
{
public:
    explicit DelayedFunctionImpl(std::function<void()> fn)
        : protectedCall([fn = std::move(fn)] { protectedRun(fn); }),
          keepAliveWork(boost::asio::make_work_guard(ioContext)),
          waitTimer(ioContext),
          delayThread([this] { ioContext.run(); })
    {
    }

    void arm(const std::chrono::milliseconds& delay)
    {
        std::lock_guard<std::mutex> lock(callMutex);
        // Example: the first arm makes the generation 1, a re-arm makes it 2. If the first wait
        // had already expired, its handler compares 1 with 2 and returns.
        const std::uint64_t armedGeneration = ++generation;
        waitTimer.cancel();
        waitTimer.expires_at(detail::saturatingAdd(std::chrono::steady_clock::now(), delay));
        waitTimer.async_wait([this, armedGeneration](const boost::system::error_code& ec) {
            if (ec) {
                return;
            }
            {
                // A wait that expired just before a re-arm or cancel is already
                // queued and can no longer be cancelled; the generation tells
                // it that it was replaced.
                std::lock_guard<std::mutex> checkLock(callMutex);
                if (armedGeneration != generation) {
                    return;
                }
            }
            // Called without callMutex, so the function may re-arm or cancel.
            protectedCall();
        });
    }

    void cancel()
    {
        std::lock_guard<std::mutex> lock(callMutex);
        ++generation;
        waitTimer.cancel();
    }

    std::function<void()> protectedCall;
    boost::asio::io_context ioContext;
    // Without this, run() would return whenever no wait is pending, and later arms would never
    // fire.
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> keepAliveWork;
    boost::asio::steady_timer waitTimer;
    // Guards waitTimer and generation.
    std::mutex callMutex;
    std::uint64_t generation = 0;
    // Declared last because the thread starts in the initializer list and uses the members above.
    std::thread delayThread;
};

DelayedFunction::DelayedFunction(std::function<void()> fn)
    : m_impl(std::make_unique<DelayedFunctionImpl>(std::move(fn)))
{
}

// The join waits for a call in progress, so the object must not be destroyed from within its own
// function.
DelayedFunction::~DelayedFunction()
{
    m_impl->cancel();
    m_impl->keepAliveWork.reset();
    m_impl->ioContext.stop();
    m_impl->delayThread.join();
}

void DelayedFunction::executeAfter(unsigned int ms)
{
    executeAfter(std::chrono::milliseconds(ms));
}

void DelayedFunction::executeAfter(const std::chrono::milliseconds& delay)
{
    m_impl->arm(delay);
}

void DelayedFunction::cancel()
{
    m_impl->cancel();
}

RepeatedFunction::RepeatedFunction(std::function<void()> fn) : m_repeatedCall(std::move(fn)) {}

void RepeatedFunction::setRepetitions(int n)
{
    std::lock_guard<std::mutex> lock(m_callMutex);
    m_repetitionsLeft = n;
}

void RepeatedFunction::setFunction(std::function<void()> fn)
{
    std::lock_guard<std::mutex> lock(m_callMutex);
    m_repeatedCall = std::move(fn);
}

// Takes the mutex that execute() holds during the call, so this waits for a running call and must
// not be used from inside the function.
void RepeatedFunction::cancel()
{
    setRepetitions(0);
}

void RepeatedFunction::execute()
{
    if (m_repetitionsLeft == 0) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_callMutex);
    // Checked again under the mutex: another execute() may have used up the
    // last repetition since the unlocked look.
    const int left = m_repetitionsLeft;
    if (left == 0) {
        return;
    }
    // A negative count means no limit and is never reduced. The count drops before the call, so a
    // call that throws is used up too.
    if (left > 0) {
        m_repetitionsLeft = left - 1;
    }
    m_repeatedCall();
}

} // namespace tarvel::system

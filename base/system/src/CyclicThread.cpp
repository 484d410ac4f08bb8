/*
 * Runs a function or emits a signal periodically on a thread of its own. Both classes use a flag
 * that the loop polls and stop() clears before joining, so stop() waits for the current call or
 * delay to end and must not be called from the loop's own thread.
 */
#include "tarvel/system/CyclicThread.h"

#include <utility>

#include "tarvel/system/Thread.h"
#include "tarvel/system/Timer.h"

namespace tarvel::system {

CyclicThread::CyclicThread(std::chrono::milliseconds period) : m_period(period) {}

CyclicThread::CyclicThread(unsigned int periodMs) : m_period(std::chrono::milliseconds(periodMs)) {}

CyclicThread::~CyclicThread()
{
    stop();
}

void CyclicThread::init(std::function<void()> fn, const std::string& name)
{
    // Assigning to a std::thread that is still joinable would terminate the program, so a previous
    // loop is joined first.
    stop();
    m_keepRunning = true;
    m_activeFlag = true;
    m_loopThread = std::thread(&CyclicThread::_loop, this, std::move(fn), name);
}

void CyclicThread::stop()
{
    if (m_keepRunning.exchange(false)) {
        m_loopThread.join();
    }
    m_activeFlag = false;
}

bool CyclicThread::isRunning() const
{
    return m_activeFlag;
}

void CyclicThread::_loop(std::function<void()> fn, std::string name)
{
    IntervalTimer timer(m_period);
    setCyclicThreadName(name);
    while (m_keepRunning) {
        fn();
        if (m_keepRunning) {
            timer.delay();
        }
    }
}

CyclicTick::~CyclicTick()
{
    stop();
}

void CyclicTick::start(const std::chrono::milliseconds& period)
{
    // While ticking, a second start is ignored, including its period.
    if (m_tickActive) {
        return;
    }
    auto timer = std::make_shared<IntervalTimer>(period);
    m_tickActive = true;
    m_tickThread = std::make_shared<std::thread>([this, timer] {
        while (m_tickActive) {
            tickSignal();
            timer->delay();
        }
    });
}

void CyclicTick::stop()
{
    if (m_tickActive.exchange(false) && m_tickThread) {
        m_tickThread->join();
    }
}

} // namespace tarvel::system

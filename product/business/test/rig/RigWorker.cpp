/*
 * Runs posted work one item at a time, in order, on a thread of its own. The queue, the flags and
 * the failures share one mutex, which is released while an item runs, so that work may itself post
 * more. Exceptions are recorded as text and do not end the thread.
 */
#include "rig/RigWorker.h"

#include "BusinessLog.h"
#include "tarvel/system/Exception.h"

namespace businesslogic::vtx::test {

RigWorker::RigWorker() : m_thread([this] { _run(); }) {}

RigWorker::~RigWorker()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    // The thread leaves only once the queue is empty, so work still queued is run before join
    // returns.
    m_thread.join();
}

void RigWorker::post(std::function<void()> work)
{
    {
        std::lock_guard lock(m_mutex);
        // After close, new work is dropped silently.
        if (m_closed) {
            return;
        }
        m_queue.push_back(std::move(work));
    }
    m_changed.notify_all();
}

void RigWorker::close()
{
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    drain();
}

void RigWorker::drain()
{
    // On the worker itself waiting would never end, since m_busy stays true until the current item
    // returns. It therefore runs the queue here.
    if (onWorker()) {
        for (;;) {
            std::function<void()> work;
            {
                std::lock_guard lock(m_mutex);
                if (m_queue.empty()) {
                    return;
                }
                work = std::move(m_queue.front());
                m_queue.pop_front();
            }
            _runOne(work);
        }
    }
    std::unique_lock lock(m_mutex);
    // An empty queue is not enough: the last item is taken out before it runs.
    m_changed.wait(lock, [this] { return m_queue.empty() && !m_busy; });
}

std::vector<std::string> RigWorker::failures() const
{
    std::lock_guard lock(m_mutex);
    return m_failures;
}

void RigWorker::_run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        if (m_queue.empty()) {
            return; // stopping and nothing left
        }
        auto work = std::move(m_queue.front());
        m_queue.pop_front();
        m_busy = true;
        lock.unlock();
        _runOne(work);
        lock.lock();
        m_busy = false;
        m_changed.notify_all();
    }
}

void RigWorker::_runOne(std::function<void()>& work)
{
    std::string failure;
    try {
        work();
        return;
    } catch (tarvel::system::Exception const& e) {
        failure = tarvel::system::extractErrorMessage(e);
    } catch (std::exception const& e) {
        failure = e.what();
    }
    KX_BL_LOG(error, "rig worker: " << failure);
    std::lock_guard lock(m_mutex);
    m_failures.push_back(failure);
}

} // namespace businesslogic::vtx::test

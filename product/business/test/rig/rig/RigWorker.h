#pragma once

// The rig's worker thread: the business slots the ACB feed posts and the
// measurement-cycle hooks run here, one at a time, in the order posted, as
// on the business process's work queue.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace businesslogic::vtx::test {

/// Any thread posts and drains. A work item's exception is logged and kept
/// in failures(); the worker goes on.
class RigWorker
{
public:
    RigWorker();
    /// Runs what is queued, then ends the thread.
    ~RigWorker();
    RigWorker(RigWorker const&) = delete;
    RigWorker& operator=(RigWorker const&) = delete;

    void post(std::function<void()> work);
    /// Returns once everything posted so far has run. On the worker itself
    /// (a sleep inside a work item) it runs the rest of the queue there and
    /// returns, instead of waiting for its own queue.
    void drain();
    /// Takes no more work (later posts are dropped) and returns once what
    /// was queued has run: the rig closes it before the driver goes, so
    /// that no slot still queued calls a driver being torn down.
    void close();
    bool onWorker() const { return std::this_thread::get_id() == m_thread.get_id(); }
    /// The messages of the exceptions work items ended with, oldest first.
    std::vector<std::string> failures() const;

private:
    void _run();
    void _runOne(std::function<void()>& work);

    mutable std::mutex m_mutex; // guards everything below but m_thread
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_queue;
    bool m_busy = false;
    bool m_stop = false;
    bool m_closed = false;
    std::vector<std::string> m_failures;
    std::thread m_thread;
};

} // namespace businesslogic::vtx::test

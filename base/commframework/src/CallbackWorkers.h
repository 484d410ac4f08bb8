#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

#include "tarvel/system/IOService.h"

namespace tarvel::commframework::detail {

/// The callback service of a transport: an IOService whose workers know
/// that they are its workers, so that a blocking call made on one of them
/// can make sure another worker stays free. Without that, calls made on all
/// workers at once would wait for provider jobs (or results) that no worker
/// is left to run, and every one of them would time out.
///
/// Threads: post and BlockingWait from any thread; stop from one
/// controlling thread, never from a worker.
class CallbackWorkers : public std::enable_shared_from_this<CallbackWorkers>
{
public:
    /// `threads` workers, each running its loop through `protector`; at
    /// most `maxExtraWorkers` are added for blocked calls.
    static std::shared_ptr<CallbackWorkers> create(unsigned threads, tarvel::system::WorkQueueFunction protector,
                                                   std::size_t maxExtraWorkers = 64);

    ~CallbackWorkers();

    CallbackWorkers(const CallbackWorkers&) = delete;
    CallbackWorkers& operator=(const CallbackWorkers&) = delete;

    /// The service; the pointer shares the ownership of this object.
    std::shared_ptr<tarvel::system::IOService> service();

    /// Queues `job`; std::bad_function_call for an empty one (on the
    /// caller's thread, not on a worker).
    void post(std::function<void()> job);

    /// Releases the work guard and stops the service: idle workers end,
    /// busy ones after their current job; queued jobs do not run. No worker
    /// is added afterwards.
    void stop();

    /// Workers started so far, added ones included.
    std::size_t workers() const;

    /// Marks the calling thread as blocked in a call for its lifetime. On a
    /// worker of a CallbackWorkers, when every worker would then be blocked,
    /// one worker is added first. Elsewhere it does nothing.
    class BlockingWait
    {
    public:
        BlockingWait();
        ~BlockingWait();
        BlockingWait(const BlockingWait&) = delete;
        BlockingWait& operator=(const BlockingWait&) = delete;

    private:
        CallbackWorkers* m_workers;
    };

private:
    CallbackWorkers(unsigned threads, tarvel::system::WorkQueueFunction protector, std::size_t maxExtraWorkers);

    bool _enterBlocking();
    void _leaveBlocking();

    const std::size_t m_maxExtraWorkers;
    // Guards the counters and m_stopped; held while a worker is added, so
    // that stop() never races a new worker.
    mutable std::mutex m_mutex;
    std::size_t m_workers;
    std::size_t m_extraWorkers = 0;
    std::size_t m_blocked = 0;
    bool m_stopped = false;
    std::shared_ptr<tarvel::system::IOService> m_service;
};

} // namespace tarvel::commframework::detail

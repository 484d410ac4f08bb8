#pragma once

#include <cstddef>
#include <functional>
#include <memory>

// Only the name: code that uses the context itself includes
// tarvel/system/IOServiceAsio.h.
namespace boost::asio {
class io_context;
} // namespace boost::asio

namespace tarvel::system {

class IOServiceImpl;
class StrandImpl;

/// The function through which each worker runs its event loop, for example
/// protectedRun: it gets the loop as its one argument.
using WorkQueueFunction = std::function<void(std::function<void()>)>;

/// A pool of worker threads ("ioServiceWorker") sharing one I/O context:
/// posted functions and the completion handlers of I/O objects created on
/// the context run on the workers.
///
/// Each worker runs the context through the work-queue function. With
/// protectedRun, an exception escaping a handler ends that worker's loop, is
/// recorded in the process frame's exception list and asks the process to
/// stop; the other workers go on.
///
/// Threads: post, numWorker and Strand::post from any thread. startWorker,
/// resetWork and stop from one controlling thread, never from a worker of
/// this service (stop joins the workers; a worker joining itself gets
/// boost::thread_resource_error). Thread creation and joining failures come
/// as Boost.Thread exceptions.
class IOService
{
public:
    /// Starts `numThreads` workers. `workQueue` must not be empty.
    IOService(unsigned int numThreads, WorkQueueFunction workQueue);
    /// As resetWork() and stop(); queued functions are dropped.
    ~IOService();

    IOService(const IOService&) = delete;
    IOService& operator=(const IOService&) = delete;

    /// Starts `n` more workers; a context stopped by stop() runs again.
    void startWorker(unsigned int n);

    /// Workers started since the last stop(), also those whose loop ended.
    std::size_t numWorker() const;

    /// Queues `f`; it runs once on one worker, not wrapped by the work-queue
    /// function.
    void post(std::function<void()> f);

    /// Lets each worker's loop end as soon as nothing is queued or pending.
    /// The threads stay counted until stop().
    void resetWork();

    /// Stops the context (each worker finishes its current handler; queued
    /// ones stay queued), joins every worker and forgets them: numWorker()
    /// is 0 afterwards and startWorker() brings workers back.
    void stop();

    /// The context, for creating sockets, timers and strands on it.
    boost::asio::io_context& native();
    boost::asio::io_context& operator()();

private:
    friend class Strand;
    std::unique_ptr<IOServiceImpl> m_impl;
};

/// Runs the functions posted to it one at a time, in posting order, on
/// whichever worker of its I/O service is free. Copies share one strand.
/// The I/O service must outlive the strand and its queued functions.
class Strand
{
public:
    explicit Strand(IOService& service);

    /// Queues `f` on the strand; any thread may post.
    void post(std::function<void()> f);

private:
    std::shared_ptr<StrandImpl> m_impl;
};

} // namespace tarvel::system

#include "tarvel/system/IOService.h"

#include <mutex>
#include <utility>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/system/system_error.hpp>
#include <boost/thread/thread.hpp>

#include "tarvel/system/Exception.h"
#include "tarvel/system/Log.h"
#include "tarvel/system/Thread.h"

namespace tarvel::system {

class IOServiceImpl
{
public:
    IOServiceImpl(WorkQueueFunction queue)
        : keepAliveWork(std::make_unique<WorkGuard>(ioContext.get_executor())),
          workers(std::make_shared<boost::thread_group>()),
          workQueue(std::move(queue))
    {
    }

    std::shared_ptr<boost::thread_group> group() const
    {
        std::lock_guard<std::mutex> lock(workersMutex);
        return workers;
    }

    using WorkGuard = boost::asio::executor_work_guard<boost::asio::io_context::executor_type>;

    boost::asio::io_context ioContext;
    std::unique_ptr<WorkGuard> keepAliveWork;
    // Guards the workers pointer (not the group, which has its own lock):
    // stop() replaces it while numWorker() may read it from another thread.
    mutable std::mutex workersMutex;
    std::shared_ptr<boost::thread_group> workers;
    WorkQueueFunction workQueue;
};

IOService::IOService(unsigned int numThreads, WorkQueueFunction workQueue)
{
    if (!workQueue) {
        TARVEL_THROW(LogicError, "IOService needs a work-queue function");
    }
    m_impl = std::make_unique<IOServiceImpl>(std::move(workQueue));
    startWorker(numThreads);
}

IOService::~IOService()
{
    try {
        resetWork();
        stop();
    } catch (const std::exception& e) {
        // Only a worker destroying its own service gets here; its thread
        // cannot be joined and is detached with the group.
        if (log::detail::isEnabled(log::detail::logLevel::error)) {
            TARVEL_LOG(error, "libTarvelSystem", "stopping the I/O service failed: " << e.what());
        }
    }
}

void IOService::startWorker(unsigned int n)
{
    // Restarted before any new worker calls run(): a worker that found the
    // context still stopped would return at once and end.
    if (m_impl->ioContext.stopped()) {
        m_impl->ioContext.restart();
    }
    const std::shared_ptr<boost::thread_group> group = m_impl->group();
    for (unsigned int i = 0; i < n; ++i) {
        WorkQueueFunction queue = m_impl->workQueue;
        boost::asio::io_context& context = m_impl->ioContext;
        group->create_thread([queue = std::move(queue), &context] {
            this_thread::setThreadName("ioServiceWorker");
            queue([&context] {
                boost::system::error_code ec;
                context.run(ec);
                if (ec) {
                    throw boost::system::system_error(ec);
                }
            });
        });
    }
}

std::size_t IOService::numWorker() const
{
    return m_impl->group()->size();
}

void IOService::post(std::function<void()> f)
{
    boost::asio::post(m_impl->ioContext, std::move(f));
}

void IOService::resetWork()
{
    if (m_impl->keepAliveWork) {
        m_impl->keepAliveWork->reset();
    }
}

void IOService::stop()
{
    const std::shared_ptr<boost::thread_group> group = m_impl->group();
    // One empty handler per worker wakes each one that waits for work.
    const std::size_t count = group->size();
    for (std::size_t i = 0; i < count; ++i) {
        boost::asio::post(m_impl->ioContext, [] {});
    }
    m_impl->ioContext.stop();
    group->interrupt_all();
    group->join_all();
    std::lock_guard<std::mutex> lock(m_impl->workersMutex);
    m_impl->workers = std::make_shared<boost::thread_group>();
}

boost::asio::io_context& IOService::native()
{
    return m_impl->ioContext;
}

boost::asio::io_context& IOService::operator()()
{
    return m_impl->ioContext;
}

class StrandImpl
{
public:
    explicit StrandImpl(boost::asio::io_context& context) : strand(boost::asio::make_strand(context)) {}

    boost::asio::strand<boost::asio::io_context::executor_type> strand;
};

Strand::Strand(IOService& service) : m_impl(std::make_shared<StrandImpl>(service.native())) {}

void Strand::post(std::function<void()> f)
{
    boost::asio::post(m_impl->strand, std::move(f));
}

} // namespace tarvel::system

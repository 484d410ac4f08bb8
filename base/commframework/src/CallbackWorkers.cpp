#include "CallbackWorkers.h"

#include <functional>
#include <utility>

#include "tarvel/system/Log.h"

namespace tarvel::commframework::detail {

namespace {

// The pool whose worker the current thread is, or nullptr. Set for the whole
// life of a worker thread; the pool outlives its workers (stop joins them).
thread_local CallbackWorkers* t_currentWorkers = nullptr;

} // namespace

std::shared_ptr<CallbackWorkers> CallbackWorkers::create(unsigned threads,
                                                         tarvel::system::WorkQueueFunction protector,
                                                         std::size_t maxExtraWorkers)
{
    return std::shared_ptr<CallbackWorkers>(new CallbackWorkers(threads, std::move(protector), maxExtraWorkers));
}

CallbackWorkers::CallbackWorkers(unsigned threads, tarvel::system::WorkQueueFunction protector,
                                 std::size_t maxExtraWorkers)
    : m_maxExtraWorkers(maxExtraWorkers), m_workers(threads)
{
    auto loop = [this, protector = std::move(protector)](std::function<void()> run) {
        t_currentWorkers = this;
        protector(std::move(run));
        t_currentWorkers = nullptr;
    };
    m_service = std::make_shared<tarvel::system::IOService>(threads, std::move(loop));
}

CallbackWorkers::~CallbackWorkers()
{
    // The service's destructor stops and joins what is left.
    m_service.reset();
}

std::shared_ptr<tarvel::system::IOService> CallbackWorkers::service()
{
    return std::shared_ptr<tarvel::system::IOService>(shared_from_this(), m_service.get());
}

void CallbackWorkers::post(std::function<void()> job)
{
    if (!job) {
        throw std::bad_function_call();
    }
    m_service->post(std::move(job));
}

void CallbackWorkers::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopped = true;
    }
    // Not under m_mutex: a worker may be waiting for it in BlockingWait and
    // stop() joins the workers.
    m_service->resetWork();
    m_service->stop();
}

std::size_t CallbackWorkers::workers() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_workers;
}

bool CallbackWorkers::_enterBlocking()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stopped) {
        return false;
    }
    ++m_blocked;
    if (m_blocked >= m_workers && m_extraWorkers < m_maxExtraWorkers) {
        // Started from a worker, which the service leaves to its controlling
        // thread because of stop(): here stop() cannot interleave, as it
        // flags m_stopped under m_mutex before it stops and joins.
        m_service->startWorker(1);
        ++m_workers;
        ++m_extraWorkers;
        TARVEL_LOG(debug, "libTarvelCommFramework",
                   "all callback workers wait in calls: added one, now " << m_workers);
    }
    return true;
}

void CallbackWorkers::_leaveBlocking()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    --m_blocked;
}

CallbackWorkers::BlockingWait::BlockingWait() : m_workers(t_currentWorkers)
{
    if (m_workers != nullptr && !m_workers->_enterBlocking()) {
        m_workers = nullptr;
    }
}

CallbackWorkers::BlockingWait::~BlockingWait()
{
    if (m_workers != nullptr) {
        m_workers->_leaveBlocking();
    }
}

} // namespace tarvel::commframework::detail

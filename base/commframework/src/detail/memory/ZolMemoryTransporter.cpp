/*
 * Hands out transport contexts, cached by peer name, and decides where their work runs: at once in
 * the caller, or on the shared callback workers. Each new context gets two separate memory clients
 * and a postWork function that hides this choice. Shutting down stops the workers first and then
 * marks the stores of the known contexts unavailable.
 */
#include "ZolMemoryTransporter.h"

#include <vector>

#include "tarvel/commframework/AliasServiceClient.h"
#include "tarvel/system/ProtectedRun.h"

#include "../../CallbackWorkers.h"
#include "MemoryClient.h"

namespace tarvel::commframework::memory {

ZolMemoryTransporter::ZolMemoryTransporter(unsigned threads, bool synchronous)
    : m_synchronous(synchronous),
      m_workers(detail::CallbackWorkers::create(synchronous ? 0 : threads, [](std::function<void()> loop) {
          tarvel::system::protectedRun(loop);
      }))
{
}

ZolMemoryTransporter::~ZolMemoryTransporter()
{
    stopAndJoin();
}

std::shared_ptr<TransportContext> ZolMemoryTransporter::createTransportContext(const std::string& peer)
{
    std::lock_guard<std::mutex> lock(m_contextsMutex);
    auto& context = m_contexts[peer];
    // operator[] has just inserted an empty pointer for a new peer; a later call with the same
    // name gets the context built here.
    if (!context) {
        TransportContext::PostWork postWork;
        if (m_synchronous) {
            postWork = [](std::function<void()> job) { job(); };
        } else {
            // Held weakly, so a context that outlives this object does not keep the workers alive.
            // Once they are gone, a posted job is dropped silently.
            postWork = [workers = std::weak_ptr<detail::CallbackWorkers>(m_workers)](std::function<void()> job) {
                if (const auto w = workers.lock()) {
                    w->post(std::move(job));
                }
            };
        }
        context = std::make_shared<TransportContext>(std::make_shared<MemoryClient>(m_synchronous),
                                                     std::make_shared<MemoryClient>(m_synchronous),
                                                     m_workers->service(), std::move(postWork));
    }
    return context;
}

void ZolMemoryTransporter::stopAndJoin()
{
    stopCallbackProcessing();
    // Copied under the lock so that disconnect runs without m_contextsMutex held.
    std::vector<std::shared_ptr<TransportContext>> contexts;
    {
        std::lock_guard<std::mutex> lock(m_contextsMutex);
        for (const auto& [name, context] : m_contexts) {
            contexts.push_back(context);
        }
    }
    for (const auto& context : contexts) {
        context->backendClient->disconnect();
        context->persistentClient->disconnect();
    }
}

void ZolMemoryTransporter::stopCallbackProcessing()
{
    m_workers->stop();
}

void ZolMemoryTransporter::queueWork(const std::function<void()>& job)
{
    // Any context would do, as they all post to the same workers; this one is created on first
    // use.
    createTransportContext("127.0.0.1")->postWork(job);
}

std::shared_ptr<IAliasServiceClient> ZolMemoryTransporter::aliasServiceClient()
{
    return {};
}

} // namespace tarvel::commframework::memory

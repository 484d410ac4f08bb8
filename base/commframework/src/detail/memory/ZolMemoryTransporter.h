#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "tarvel/commframework/ITransport.h"

namespace tarvel::commframework::detail {
class CallbackWorkers;
}

namespace tarvel::commframework::memory {

/// The transport of the in-memory kinds. One context per peer name, each
/// with a main store and a persistence store of its own, so nodes meet only
/// when built from contexts of the same name. Has no alias service client.
///
/// Synchronous: no worker thread; callbacks and queued work run at once on
/// the calling thread; for use from one thread. Otherwise `threads` workers
/// run the callbacks under tarvel::system::protectedRun.
class ZolMemoryTransporter : public ITransport
{
public:
    ZolMemoryTransporter(unsigned threads, bool synchronous);
    /// stopAndJoin, then the contexts and the workers go.
    ~ZolMemoryTransporter() override;

    std::shared_ptr<TransportContext> createTransportContext(const std::string& peer) override;
    void stopAndJoin() override;
    void stopCallbackProcessing() override;
    void queueWork(const std::function<void()>& job) override;
    std::shared_ptr<IAliasServiceClient> aliasServiceClient() override;

private:
    const bool m_synchronous;
    std::shared_ptr<detail::CallbackWorkers> m_workers;
    std::mutex m_contextsMutex; // guards m_contexts: contexts may be made from any thread
    std::map<std::string, std::shared_ptr<TransportContext>> m_contexts;
};

} // namespace tarvel::commframework::memory

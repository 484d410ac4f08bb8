#pragma once

#include <functional>
#include <memory>
#include <string>

#include "tarvel/system/IOService.h"

namespace tarvel::commframework {

class IAliasServiceClient;
class IBackendClient;

/// The parts of one key/value server that every node built from it shares.
/// A context stays usable after its transport has been stopped (its clients
/// are then disconnected) and even after the transport is gone: it shares
/// the ownership of the callback service, so strands made on it stay valid.
struct TransportContext
{
    using PostWork = std::function<void(std::function<void()>)>;

    TransportContext(std::shared_ptr<IBackendClient> backendClient,
                     std::shared_ptr<IBackendClient> persistentClient,
                     std::shared_ptr<tarvel::system::IOService> ioService,
                     PostWork postWork)
        : backendClient(std::move(backendClient)),
          persistentClient(std::move(persistentClient)),
          ioService(std::move(ioService)),
          postWork(std::move(postWork))
    {
    }

    /// The server's main client; every node key lives there.
    std::shared_ptr<IBackendClient> backendClient;
    /// The store of persistent copies of node values; empty for the
    /// contexts of other devices' servers.
    std::shared_ptr<IBackendClient> persistentClient;
    /// The transport's callback service; nodes make their strands on it.
    std::shared_ptr<tarvel::system::IOService> ioService;
    /// Puts a job on the work queue: posts it to `ioService`, or runs it at
    /// once in the synchronous in-memory transport.
    PostWork postWork;
};

/// The connection of a process to its key/value servers: it makes the
/// back-end clients, owns the threads on which node callbacks run and hands
/// out the contexts from which nodes are built. Held through
/// std::shared_ptr; made by createTransporter (Transporters.h).
///
/// Threads: createTransportContext and queueWork from any thread;
/// stopCallbackProcessing and stopAndJoin from one controlling thread,
/// never from a callback.
class ITransport
{
public:
    virtual ~ITransport() = default;

    /// The context of the server named `peer` ("127.0.0.1": the local one).
    virtual std::shared_ptr<TransportContext> createTransportContext(const std::string& peer) = 0;

    /// Stops all callback processing and closes every connection; no
    /// callback runs afterwards.
    virtual void stopAndJoin() = 0;

    /// Stops the callback threads (idle ones end at once, busy ones after
    /// their current callback); queued callbacks are not run.
    virtual void stopCallbackProcessing() = 0;

    /// Runs `job` on the callback threads.
    virtual void queueWork(const std::function<void()>& job) = 0;

    /// The process's alias service client, or an empty pointer.
    virtual std::shared_ptr<IAliasServiceClient> aliasServiceClient() = 0;
};

} // namespace tarvel::commframework

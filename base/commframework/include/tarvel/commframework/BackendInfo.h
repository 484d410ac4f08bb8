#pragma once

#include <memory>

#include "tarvel/system/ConnectionGuard.h"
#include "tarvel/system/Signals.h"

namespace tarvel::commframework {

struct TransportContext;

/// Relays the connection events of a context's main back-end client. The
/// context itself is not kept; the relays end when this object goes. The
/// signals are emitted on the client's thread (a Redis connection manager's
/// strand); the in-memory client emits neither.
class BackendInfo
{
public:
    explicit BackendInfo(std::shared_ptr<TransportContext> context);
    ~BackendInfo();

    BackendInfo(const BackendInfo&) = delete;
    BackendInfo& operator=(const BackendInfo&) = delete;

    /// The client has reconnected and replayed its subscriptions.
    tarvel::system::signals::signal<void> reconnected;
    /// The client has lost its connection and started to reconnect.
    tarvel::system::signals::signal<void> connectionLost;

private:
    std::shared_ptr<tarvel::system::ConnectionGuard> m_connections;
};

} // namespace tarvel::commframework

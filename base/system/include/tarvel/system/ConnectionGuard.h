#pragma once

#include <list>

#include <boost/signals2/connection.hpp>

namespace tarvel::system {

/// Holds signal connections and disconnects all of them, newest first, when
/// cleared or destroyed.
///
/// Threads: the guard has no lock of its own; one thread at a time uses it.
/// Disconnecting is thread-safe on the signal's side. Movable, not copyable
/// (two guards must not share the duty to disconnect).
class ConnectionGuard
{
public:
    ConnectionGuard() = default;
    ~ConnectionGuard();

    ConnectionGuard(const ConnectionGuard&) = delete;
    ConnectionGuard& operator=(const ConnectionGuard&) = delete;
    ConnectionGuard(ConnectionGuard&& other) noexcept = default;
    /// Disconnects what this guard held, then takes over `other`'s connections.
    ConnectionGuard& operator=(ConnectionGuard&& other) noexcept;

    /// Keeps a copy of `c` as the newest connection.
    void addConnection(const boost::signals2::connection& c);
    /// Keeps `c` itself as the newest connection; `c` is left empty.
    void addConnection(boost::signals2::connection&& c);

    /// Moves all of `other`'s connections, in their order, in front of this
    /// guard's; `other` is left empty. Nothing is disconnected.
    void transferConnections(ConnectionGuard& other);

    /// Disconnects every held connection, newest first (a connection whose
    /// signal is gone is skipped), and forgets them.
    void clear();

    std::size_t size() const { return m_connections.size(); }
    bool empty() const { return m_connections.empty(); }

private:
    // Newest first.
    std::list<boost::signals2::connection> m_connections;
};

} // namespace tarvel::system

/*
 * Owns a list of signal connections and disconnects them when cleared, assigned over or destroyed.
 * New connections go to the front, so clear() disconnects the newest first.
 */
#include "tarvel/system/ConnectionGuard.h"

#include <utility>

namespace tarvel::system {

ConnectionGuard::~ConnectionGuard()
{
    clear();
}

ConnectionGuard& ConnectionGuard::operator=(ConnectionGuard&& other) noexcept
{
    if (this != &other) {
        clear();
        m_connections = std::move(other.m_connections);
        // A moved-from list has unspecified content; clearing it keeps the other guard from
        // disconnecting connections it gave away.
        other.m_connections.clear();
    }
    return *this;
}

void ConnectionGuard::addConnection(const boost::signals2::connection& c)
{
    m_connections.push_front(c);
}

void ConnectionGuard::addConnection(boost::signals2::connection&& c)
{
    m_connections.push_front(std::move(c));
}

void ConnectionGuard::transferConnections(ConnectionGuard& other)
{
    if (this != &other) {
        m_connections.splice(m_connections.begin(), other.m_connections);
    }
}

void ConnectionGuard::clear()
{
    while (!m_connections.empty()) {
        boost::signals2::connection c = std::move(m_connections.front());
        m_connections.pop_front();
        c.disconnect();
    }
}

} // namespace tarvel::system

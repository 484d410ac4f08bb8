#pragma once

// Shared pieces of the component-framework tests.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tarvel/commframework/Exceptions.h"
#include "tarvel/commframework/IBackendClient.h"
#include "tarvel/commframework/ITransport.h"
#include "tarvel/system/ConnectionGuard.h"

namespace kx::zoltest {

/// A back-end client that forwards to a real one, counts subscriptions per
/// key and can make reads fail as if the server were unreachable.
class CountingClient : public tarvel::commframework::IBackendClient
{
public:
    explicit CountingClient(std::shared_ptr<tarvel::commframework::IBackendClient> inner) : m_inner(std::move(inner))
    {
        // The connection events of the real client reach this one's users.
        m_relays.addConnection(m_inner->connectionLost.connect([this] { connectionLost(); }));
        m_relays.addConnection(m_inner->reconnected.connect([this] { reconnected(); }));
    }

    void createNode(const std::string& name, const std::string& value) override { m_inner->createNode(name, value); }
    void deleteNode(const std::string& name) override { m_inner->deleteNode(name); }
    std::int64_t publishNode(const std::string& name, const std::string& value) override
    {
        return m_inner->publishNode(name, value);
    }
    void writeNode(const std::string& name, const std::string& value, bool mayCreate) override
    {
        m_inner->writeNode(name, value, mayCreate);
    }
    std::string readNode(const std::string& name) override
    {
        if (failReads) {
            TARVEL_THROW(tarvel::commframework::GetException, "server unreachable");
        }
        return m_inner->readNode(name);
    }
    bool nodeExists(const std::string& name) override { return m_inner->nodeExists(name); }

    tarvel::commframework::SubscriptionHandle subscribeChanged(const std::string& name, MessageCallback callback,
                                                               std::shared_ptr<tarvel::system::Strand> strand,
                                                               bool readOnReplay) override
    {
        return _made(name, m_inner->subscribeChanged(name, std::move(callback), std::move(strand), readOnReplay));
    }
    tarvel::commframework::SubscriptionHandle subscribeDeletion(const std::string& name, MessageCallback callback,
                                                                std::shared_ptr<tarvel::system::Strand> strand) override
    {
        return _made("events of " + name, m_inner->subscribeDeletion(name, std::move(callback), std::move(strand)));
    }
    void unsubscribe(const tarvel::commframework::SubscriptionHandle& handle) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const auto it = m_keys.find(handle.id());
            if (it != m_keys.end()) {
                --m_live[it->second];
                m_keys.erase(it);
            }
        }
        m_inner->unsubscribe(handle);
    }
    void clearSubscriptions() override { m_inner->clearSubscriptions(); }
    void stopConnectionManager() override { m_inner->stopConnectionManager(); }
    void disconnect() override { m_inner->disconnect(); }
    bool available() override { return m_inner->available(); }

    /// Subscriptions made on channel `key` ("events of <key>" for deletion
    /// watches) and not ended.
    int changeSubscriptions(const std::string& key) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_live.find(key);
        return it == m_live.end() ? 0 : it->second;
    }

    /// Subscriptions ever made on `key`.
    int changeSubscriptionsMade(const std::string& key) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_made.find(key);
        return it == m_made.end() ? 0 : it->second;
    }

    std::atomic<bool> failReads{false};

private:
    tarvel::commframework::SubscriptionHandle _made(const std::string& key,
                                                    const tarvel::commframework::SubscriptionHandle& handle)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_live[key];
        ++m_made[key];
        m_keys[handle.id()] = key;
        return handle;
    }

    std::shared_ptr<tarvel::commframework::IBackendClient> m_inner;
    mutable std::mutex m_mutex; // guards the counts
    std::map<std::string, int> m_live;
    std::map<std::string, int> m_made;
    std::map<std::uint32_t, std::string> m_keys;
    tarvel::system::ConnectionGuard m_relays;
};

/// A context like `base` whose main client is counted.
inline std::shared_ptr<tarvel::commframework::TransportContext>
countedContext(const std::shared_ptr<tarvel::commframework::TransportContext>& base,
               std::shared_ptr<CountingClient>& client)
{
    client = std::make_shared<CountingClient>(base->backendClient);
    return std::make_shared<tarvel::commframework::TransportContext>(client, base->persistentClient, base->ioService,
                                                                     base->postWork);
}

} // namespace kx::zoltest

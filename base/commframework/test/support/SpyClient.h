#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tarvel/commframework/Exceptions.h"
#include "tarvel/commframework/IBackendClient.h"

namespace kx::commtest {

/// A back-end client that records unsubscriptions and lets the test deliver
/// key events itself, for what no store produces on demand (an "expired"
/// event, a failing unsubscribe). Callbacks run on the delivering thread;
/// single-threaded.
class SpyClient : public tarvel::commframework::IBackendClient
{
public:
    using Handle = tarvel::commframework::SubscriptionHandle;

    void createNode(const std::string&, const std::string&) override {}
    void deleteNode(const std::string&) override {}
    std::int64_t publishNode(const std::string&, const std::string&) override { return 0; }
    void writeNode(const std::string&, const std::string&, bool) override {}
    std::string readNode(const std::string& name) override
    {
        TARVEL_THROW(tarvel::commframework::GetException, "no " + name);
    }
    bool nodeExists(const std::string&) override { return false; }

    Handle subscribeChanged(const std::string& name, MessageCallback callback,
                            std::shared_ptr<tarvel::system::Strand>, bool) override
    {
        Handle handle(++m_lastId, name);
        m_subscriptions[handle.id()] = Subscription{name, std::move(callback)};
        return handle;
    }

    /// Events of key `name` arrive on "events of <name>".
    Handle subscribeDeletion(const std::string& name, MessageCallback callback,
                             std::shared_ptr<tarvel::system::Strand> strand) override
    {
        return subscribeChanged("events of " + name, std::move(callback), std::move(strand), false);
    }

    void unsubscribe(const Handle& handle) override
    {
        unsubscribed.push_back(handle.key());
        m_subscriptions.erase(handle.id());
        if (failUnsubscribe) {
            TARVEL_THROW(tarvel::commframework::UnsubscribeException,
                         "Unsubscribing to channel '" + handle.key() + "' failed");
        }
    }

    void clearSubscriptions() override {}
    void stopConnectionManager() override {}
    void disconnect() override {}
    bool available() override { return true; }

    /// Delivers `text` to every live subscription on `channel`.
    void deliver(const std::string& channel, const std::string& text)
    {
        const auto subscriptions = m_subscriptions;
        for (const auto& [id, subscription] : subscriptions) {
            if (subscription.channel == channel) {
                subscription.callback(text);
            }
        }
    }

    std::vector<std::string> unsubscribed;
    bool failUnsubscribe = false;

private:
    struct Subscription
    {
        std::string channel;
        MessageCallback callback;
    };

    unsigned m_lastId = 0;
    std::map<unsigned, Subscription> m_subscriptions;
};

} // namespace kx::commtest

#pragma once

// Shared pieces of the component-framework tests.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

#include <json/value.h>

#include "tarvel/commframework/AliasServiceClient.h"
#include "tarvel/commframework/Exceptions.h"
#include "tarvel/commframework/IBackendClient.h"
#include "tarvel/commframework/ITransport.h"
#include "tarvel/commframework/ProvidedFunctionNode.h"
#include "tarvel/system/ConnectionGuard.h"
#include "tarvel/zol/AccessNode.h"

namespace kx::zoltest {

/// A back-end client that forwards to a real one, counts subscriptions per
/// key and can make reads fail as if the server were unreachable.
class CountingClient : public tarvel::commframework::IBackendClient
{
public:
    // Users of this client connect to its own signals, so a loss or return of the inner client's
    // connection has to be emitted again here. The relays capture `this`, which ties them to the
    // lifetime of this object.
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
        // Only readNode() fails; writes, nodeExists() and available() still go to the inner
        // client, so a test can change data while reads are failing.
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
        // The inner client is called first, because its handle carries the id to be remembered. If
        // it throws, nothing is counted.
        return _made(name, m_inner->subscribeChanged(name, std::move(callback), std::move(strand), readOnReplay));
    }
    tarvel::commframework::SubscriptionHandle subscribeDeletion(const std::string& name, MessageCallback callback,
                                                                std::shared_ptr<tarvel::system::Strand> strand) override
    {
        // The prefix keeps deletion watches out of the change count: a watch on "x" is counted
        // under "events of x", not under "x".
        return _made("events of " + name, m_inner->subscribeDeletion(name, std::move(callback), std::move(strand)));
    }
    void unsubscribe(const tarvel::commframework::SubscriptionHandle& handle) override
    {
        {
            // The inner block ends the lock before the inner client is called, so the mutex is not
            // held while foreign code runs.
            std::lock_guard<std::mutex> lock(m_mutex);
            const auto it = m_keys.find(handle.id());
            // A handle that is unknown or has already been ended leaves the counts alone, so
            // ending it twice cannot lower a count twice. The call is still forwarded.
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

    // Atomic, because a test may switch it while other threads are reading nodes.
    std::atomic<bool> failReads{false};

private:
    // Counts a new subscription under `key` and passes the handle through, so callers can return
    // the result directly.
    tarvel::commframework::SubscriptionHandle _made(const std::string& key,
                                                    const tarvel::commframework::SubscriptionHandle& handle)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_live[key];
        ++m_made[key];
        // unsubscribe() gets just the handle, so the key has to be found again by the handle's id.
        m_keys[handle.id()] = key;
        return handle;
    }

    std::shared_ptr<tarvel::commframework::IBackendClient> m_inner;
    mutable std::mutex m_mutex; // guards the counts
    std::map<std::string, int> m_live;
    // Grows with each subscription and is not lowered when one ends, unlike m_live. A live count
    // of 0 with a made count of 2 means that two were made and both have ended.
    std::map<std::string, int> m_made;
    std::map<std::uint32_t, std::string> m_keys;
    // Declared last and so destroyed first, while the members above still exist.
    tarvel::system::ConnectionGuard m_relays;
};

/// A context like `base` whose main client is counted.
inline std::shared_ptr<tarvel::commframework::TransportContext>
countedContext(const std::shared_ptr<tarvel::commframework::TransportContext>& base,
               std::shared_ptr<CountingClient>& client)
{
    // The client is handed out through `client` as well as put into the context, so the test can
    // query and steer it while the nodes use it.
    client = std::make_shared<CountingClient>(base->backendClient);
    // The persistent client is passed on unwrapped: its traffic is not counted, and failReads does
    // not affect it.
    return std::make_shared<tarvel::commframework::TransportContext>(client, base->persistentClient, base->ioService,
                                                                     base->postWork);
}

/// A transport that is `inner` with another alias service client.
class AliasTransport : public tarvel::commframework::ITransport
{
public:
    AliasTransport(std::shared_ptr<tarvel::commframework::ITransport> inner,
                   std::shared_ptr<tarvel::commframework::IAliasServiceClient> aliases)
        : m_inner(std::move(inner)), m_aliases(std::move(aliases))
    {
    }

    std::shared_ptr<tarvel::commframework::TransportContext> createTransportContext(const std::string& peer) override
    {
        return m_inner->createTransportContext(peer);
    }
    void stopAndJoin() override { m_inner->stopAndJoin(); }
    void stopCallbackProcessing() override { m_inner->stopCallbackProcessing(); }
    void queueWork(const std::function<void()>& job) override { m_inner->queueWork(job); }
    // The one call that is not forwarded; contexts, queued work and shutdown all belong to the
    // inner transport.
    std::shared_ptr<tarvel::commframework::IAliasServiceClient> aliasServiceClient() override { return m_aliases; }

private:
    std::shared_ptr<tarvel::commframework::ITransport> m_inner;
    std::shared_ptr<tarvel::commframework::IAliasServiceClient> m_aliases;
};

/// An alias client that answers every name with one text and records the
/// names asked.
class FixedAliasClient : public tarvel::commframework::IAliasServiceClient
{
public:
    explicit FixedAliasClient(std::string answer) : m_answer(std::move(answer)) {}

    std::string get(const std::string& name) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        asked.push_back(name);
        return m_answer;
    }
    // Returns the name unchanged and does not record it, so `asked` holds just the names passed to
    // get().
    std::string getDevice(const std::string& name) override { return name; }

    std::vector<std::string> asked;

private:
    std::mutex m_mutex; // guards asked
    std::string m_answer;
};

/// A provided function node as the generated classes make them: an int
/// argument "value", an int result.
class DoublingFunctionNode : public tarvel::zol::GenericProvidedFunctionNode
{
public:
    DoublingFunctionNode(std::shared_ptr<tarvel::commframework::TransportContext> context, const std::string& name)
        : GenericProvidedFunctionNode(name, "{}"), m_node(std::move(context), name, "{}")
    {
    }

    // Adapts a plain int function to the JSON interface. A call with {"value": 5} runs handler(5),
    // and the result is wrapped in a JSON value.
    void publish(std::function<int(int)> handler)
    {
        // The lambda takes its own copy of the handler, so moving the parameter into m_handler
        // afterwards does not empty the one being called.
        m_node.publish([handler](Json::Value& args) { return Json::Value(handler(args["value"].asInt())); });
        m_handler = std::move(handler);
    }

    bool published() const override { return m_node.published(); }
    void unpublish() override
    {
        m_node.unpublish();
        m_handler = nullptr;
    }
    tarvel::commframework::ProvidedFunctionNode& internals() override { return m_node; }
    void refreshPublishSignaling() override { m_node.refreshPublishSignaling(); }

private:
    std::function<int(int)> m_handler;
    tarvel::commframework::ProvidedFunctionNode m_node;
};

/// A component name that no other test uses.
inline std::string uniqueComponentName(const std::string& base)
{
    // The process id separates test programs running at the same time, and the counter separates
    // names within one process. For the base "x" in process 42 the first names are "kxtest_x_42_0"
    // and "kxtest_x_42_1", if nothing else asked before.
    static std::atomic<unsigned> counter{0};
    return "kxtest_" + base + "_" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
}

} // namespace kx::zoltest

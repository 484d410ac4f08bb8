#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "tarvel/commframework/IBackendClient.h"

namespace tarvel::commframework {

namespace memory {
class IInMemoryDb;
}

/// The back-end client of the in-memory transport, over a store of its own.
/// Never emits its connection signals.
///
/// Synchronous: callbacks run at once on the thread that causes the event;
/// no locks, one thread. Otherwise the store is locked for every operation
/// and a callback given with a strand is posted to it (outside the lock);
/// one without a strand runs on the causing thread under the store's lock.
class MemoryClient : public IBackendClient
{
public:
    explicit MemoryClient(bool synchronous);
    ~MemoryClient() override;

    void createNode(const std::string& name, const std::string& value) override;
    void deleteNode(const std::string& name) override;
    std::int64_t publishNode(const std::string& name, const std::string& value) override;
    void writeNode(const std::string& name, const std::string& value, bool mayCreate) override;
    std::string readNode(const std::string& name) override;
    bool nodeExists(const std::string& name) override;
    SubscriptionHandle subscribeChanged(const std::string& name, MessageCallback callback,
                                        std::shared_ptr<tarvel::system::Strand> strand, bool readOnReplay) override;
    SubscriptionHandle subscribeDeletion(const std::string& name, MessageCallback callback,
                                         std::shared_ptr<tarvel::system::Strand> strand) override;
    void unsubscribe(const SubscriptionHandle& handle) override;
    void clearSubscriptions() override;
    void stopConnectionManager() override;
    void disconnect() override;
    bool available() override;

private:
    using Subscribe = SubscriptionHandle (memory::IInMemoryDb::*)(const std::string&,
                                                                    const std::function<void(const std::string&)>&);
    SubscriptionHandle _subscribe(Subscribe subscribe, const std::string& name, MessageCallback callback,
                                  std::shared_ptr<tarvel::system::Strand> strand);

    std::shared_ptr<memory::IInMemoryDb> m_store;
    bool m_synchronous;
    // Subscriptions whose callbacks are posted to a strand: unsubscribing
    // clears the flag, so a message already posted is not delivered after
    // its guard was released.
    std::mutex m_postedMutex; // guards m_posted
    std::map<std::pair<std::string, std::uint32_t>, std::shared_ptr<std::atomic<bool>>> m_posted;
};

} // namespace tarvel::commframework

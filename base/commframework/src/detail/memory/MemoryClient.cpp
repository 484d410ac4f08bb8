/*
 * Forwards node operations to a store held in this process and turns a refused write or a failed
 * read into SetException or GetException. The constructor picks the store's lock type once, so the
 * methods below are the same for both modes. Both kinds of subscription meet in _subscribe, which
 * either hands the callback to the store as it is or wraps it so that events are posted to a
 * strand. For wrapped callbacks a shared flag in m_posted links unsubscribe with the jobs still
 * queued.
 */
#include "MemoryClient.h"

#include <exception>

#include "tarvel/commframework/Exceptions.h"

#include "InMemoryDb.h"

namespace tarvel::commframework {

MemoryClient::MemoryClient(bool synchronous) : m_synchronous(synchronous)
{
    if (synchronous) {
        m_store = std::make_shared<memory::InMemoryDb<memory::NoLock>>();
    } else {
        // Recursive, because a callback that runs under the store's lock may use the store again
        // on the same thread, which would block for good on a plain mutex.
        m_store = std::make_shared<memory::InMemoryDb<std::lock_guard<std::recursive_mutex>>>();
    }
}

MemoryClient::~MemoryClient() = default;

void MemoryClient::createNode(const std::string& name, const std::string& value)
{
    m_store->create(name, value);
}

void MemoryClient::deleteNode(const std::string& name)
{
    m_store->erase(name);
}

std::int64_t MemoryClient::publishNode(const std::string& name, const std::string& value)
{
    return static_cast<std::int64_t>(m_store->publish(name, value));
}

void MemoryClient::writeNode(const std::string& name, const std::string& value, bool mayCreate)
{
    if (!m_store->write(name, value, mayCreate)) {
        TARVEL_THROW(SetException, "Set exception from node: " + name);
    }
}

std::string MemoryClient::readNode(const std::string& name)
{
    try {
        return m_store->read(name);
    } catch (const std::exception& e) {
        // Whatever standard exception the store raises leaves as GetException with the node's
        // name, so callers handle one type.
        TARVEL_THROW(GetException, "Get exception from node '" + name + "' msg: " + e.what());
    }
}

bool MemoryClient::nodeExists(const std::string& name)
{
    return m_store->exists(name);
}

SubscriptionHandle MemoryClient::subscribeChanged(const std::string& name, MessageCallback callback,
                                                  std::shared_ptr<tarvel::system::Strand> strand,
                                                  bool /*readOnReplay: nothing is ever replayed*/)
{
    return _subscribe(&memory::IInMemoryDb::subscribeChanged, name, std::move(callback), std::move(strand));
}

SubscriptionHandle MemoryClient::subscribeDeletion(const std::string& name, MessageCallback callback,
                                                   std::shared_ptr<tarvel::system::Strand> strand)
{
    return _subscribe(&memory::IInMemoryDb::subscribeDeletion, name, std::move(callback), std::move(strand));
}

SubscriptionHandle MemoryClient::_subscribe(Subscribe subscribe, const std::string& name, MessageCallback callback,
                                            std::shared_ptr<tarvel::system::Strand> strand)
{
    // A synchronous client ignores a given strand, so the callback has run by the time the causing
    // call returns.
    if (!strand || m_synchronous) {
        return ((*m_store).*subscribe)(name, callback);
    }
    // Shared by the map entry and the queued jobs: a job can still read the flag after unsubscribe
    // has erased the entry.
    auto subscribed = std::make_shared<std::atomic<bool>>(true);
    const SubscriptionHandle handle = ((*m_store).*subscribe)(
        name, [strand, subscribed, callback = std::move(callback)](const std::string& event) {
            // The job keeps its own copy of the event, since the reference ends with this call.
            // The flag is read when the job runs, not when it is posted.
            strand->post([subscribed, callback, event] {
                if (*subscribed) {
                    callback(event);
                }
            });
        });
    std::lock_guard<std::mutex> lock(m_postedMutex);
    m_posted.emplace(std::make_pair(handle.key(), handle.id()), std::move(subscribed));
    return handle;
}

void MemoryClient::unsubscribe(const SubscriptionHandle& handle)
{
    // The store goes first, so that no new events are posted, then the flag silences those already
    // queued. A handle without an entry was subscribed without posting and needs nothing more.
    m_store->unsubscribe(handle);
    std::lock_guard<std::mutex> lock(m_postedMutex);
    const auto it = m_posted.find(std::make_pair(handle.key(), handle.id()));
    if (it != m_posted.end()) {
        *it->second = false;
        m_posted.erase(it);
    }
}

void MemoryClient::clearSubscriptions() {}

void MemoryClient::stopConnectionManager() {}

void MemoryClient::disconnect()
{
    m_store->available(false);
}

bool MemoryClient::available()
{
    return m_store->is_available();
}

} // namespace tarvel::commframework

#pragma once

// The store behind the in-memory transport: every key, value, change channel
// and deletion event of one client lives in a map. Entries are never
// removed; a deleted key is an entry marked not available.

#include <cstddef>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tarvel/commframework/SubscriptionHandle.h"

namespace tarvel::commframework::memory {

using StoreCallback = std::function<void(const std::string&)>;

/// One subscription of a store entry.
struct Callback
{
    StoreCallback callback;
    SubscriptionHandle handle;
    // Cleared by unsubscribe: an event already being delivered skips it.
    bool subscribed = true;
};

/// One key with its subscribers. Not locked: its store locks.
class InMemoryNode
{
public:
    InMemoryNode(const std::string& name, const std::string& value, bool available)
        : m_isAvailable(available), m_storedValue(value), m_lastHandle(0, name)
    {
    }
    virtual ~InMemoryNode() = default;

    bool available() const { return m_isAvailable; }

    /// Stores the flag; false runs every deletion callback with "del", also
    /// when the key was absent already.
    void available(bool isAvailable)
    {
        m_isAvailable = isAvailable;
        if (!isAvailable) {
            call(m_deletionCallbacks, "del");
        }
    }

    /// The value; a plain std::exception when the key is absent.
    const std::string& value() const
    {
        if (!m_isAvailable) {
            throw std::exception();
        }
        return m_storedValue;
    }

    /// Replaces the value without notifying anybody.
    void value(const std::string& newValue) { m_storedValue = newValue; }

    SubscriptionHandle subscribeChanged(StoreCallback callback) { return add(m_changeCallbacks, std::move(callback)); }
    SubscriptionHandle subscribeDeletion(StoreCallback callback)
    {
        return add(m_deletionCallbacks, std::move(callback));
    }

    /// Removes the first change and the first deletion entry with the
    /// handle's id.
    void unsubscribe(const SubscriptionHandle& handle)
    {
        remove(m_changeCallbacks, handle.id());
        remove(m_deletionCallbacks, handle.id());
    }

    /// Calls every change callback with `value`; returns how many ran.
    std::size_t publish(const std::string& text) { return call(m_changeCallbacks, text); }

    /// Calls every change callback with the stored value.
    std::size_t notifyChanged() { return call(m_changeCallbacks, m_storedValue); }

private:
    using Callbacks = std::vector<std::shared_ptr<Callback>>;

    SubscriptionHandle add(Callbacks& callbacks, StoreCallback callback)
    {
        m_lastHandle = SubscriptionHandle(m_lastHandle.id() + 1, m_lastHandle.key());
        callbacks.push_back(std::make_shared<Callback>(Callback{std::move(callback), m_lastHandle}));
        return m_lastHandle;
    }

    static void remove(Callbacks& callbacks, std::uint32_t id)
    {
        for (auto it = callbacks.begin(); it != callbacks.end(); ++it) {
            if ((*it)->handle.id() == id) {
                (*it)->subscribed = false;
                callbacks.erase(it);
                return;
            }
        }
    }

    /// A callback may subscribe or unsubscribe on this node while it runs:
    /// the event goes to the subscribers of its start that are still
    /// subscribed when their turn comes.
    static std::size_t call(const Callbacks& callbacks, const std::string& text)
    {
        const Callbacks snapshot = callbacks;
        std::size_t called = 0;
        for (const auto& entry : snapshot) {
            if (entry->subscribed) {
                ++called;
                entry->callback(text);
            }
        }
        return called;
    }

    bool m_isAvailable;
    std::string m_storedValue;
    SubscriptionHandle m_lastHandle; // its id is the last one given out
    Callbacks m_changeCallbacks;
    Callbacks m_deletionCallbacks;
};

class IInMemoryDb
{
public:
    virtual ~IInMemoryDb() = default;

    virtual void available(bool isAvailable) = 0;
    virtual bool is_available() const = 0;
    virtual bool exists(const std::string& name) const = 0;
    /// std::out_of_range "map::at" for a key never seen, std::exception for
    /// a deleted one.
    virtual std::string read(const std::string& name) const = 0;
    virtual void create(const std::string& name, const std::string& value) = 0;
    virtual bool write(const std::string& name, const std::string& value, bool mayCreate) = 0;
    virtual std::size_t publish(const std::string& name, const std::string& value) = 0;
    virtual void erase(const std::string& name) = 0;
    virtual SubscriptionHandle subscribeChanged(const std::string& name, const StoreCallback& callback) = 0;
    virtual SubscriptionHandle subscribeDeletion(const std::string& name, const StoreCallback& callback) = 0;
    virtual void unsubscribe(const SubscriptionHandle& handle) = 0;
};

/// The lock of the synchronous store: takes nothing.
class NoLock
{
public:
    explicit NoLock(std::recursive_mutex&) {}
};

/// `Lock` is taken on the store's mutex for the whole of every operation,
/// callbacks included (recursive, so a callback may use the store again):
/// NoLock for single-threaded use, std::lock_guard<std::recursive_mutex>
/// otherwise. An exception of a callback leaves the operation after the
/// lock is released; the later callbacks of that event do not run.
template <typename Lock>
class InMemoryDb : public IInMemoryDb
{
public:
    void available(bool isAvailable) override
    {
        Lock lock(m_mutex);
        m_isAvailable = isAvailable;
    }

    bool is_available() const override
    {
        Lock lock(m_mutex);
        return m_isAvailable;
    }

    bool exists(const std::string& name) const override
    {
        Lock lock(m_mutex);
        const auto it = m_nodes.find(name);
        return it != m_nodes.end() && it->second.available();
    }

    std::string read(const std::string& name) const override
    {
        Lock lock(m_mutex);
        return m_nodes.at(name).value();
    }

    void create(const std::string& name, const std::string& value) override
    {
        Lock lock(m_mutex);
        const auto it = m_nodes.find(name);
        if (it == m_nodes.end()) {
            m_nodes.emplace(name, InMemoryNode(name, value, true));
        } else if (!it->second.available()) {
            it->second.value(value);
            it->second.available(true);
        }
    }

    bool write(const std::string& name, const std::string& value, bool mayCreate) override
    {
        Lock lock(m_mutex);
        const auto it = m_nodes.find(name);
        if (it == m_nodes.end()) {
            if (!mayCreate) {
                return false;
            }
            m_nodes.emplace(name, InMemoryNode(name, value, true));
            return true;
        }
        if (!it->second.available() && !mayCreate) {
            return false;
        }
        it->second.value(value);
        it->second.available(true);
        return true;
    }

    std::size_t publish(const std::string& name, const std::string& value) override
    {
        Lock lock(m_mutex);
        const auto it = m_nodes.find(name);
        return it == m_nodes.end() ? 0 : it->second.publish(value);
    }

    void erase(const std::string& name) override
    {
        Lock lock(m_mutex);
        const auto it = m_nodes.find(name);
        if (it != m_nodes.end()) {
            it->second.available(false);
        }
    }

    SubscriptionHandle subscribeChanged(const std::string& name, const StoreCallback& callback) override
    {
        Lock lock(m_mutex);
        return entry(name).subscribeChanged(callback);
    }

    SubscriptionHandle subscribeDeletion(const std::string& name, const StoreCallback& callback) override
    {
        Lock lock(m_mutex);
        return entry(name).subscribeDeletion(callback);
    }

    void unsubscribe(const SubscriptionHandle& handle) override
    {
        Lock lock(m_mutex);
        const auto it = m_nodes.find(handle.key());
        if (it != m_nodes.end()) {
            it->second.unsubscribe(handle);
        }
    }

private:
    /// The entry of `name`; a placeholder (absent, empty) when new.
    InMemoryNode& entry(const std::string& name)
    {
        auto it = m_nodes.find(name);
        if (it == m_nodes.end()) {
            it = m_nodes.emplace(name, InMemoryNode(name, std::string(), false)).first;
        }
        return it->second;
    }

    bool m_isAvailable = true;
    mutable std::recursive_mutex m_mutex; // locked only by the lock_guard form
    // std::map: a callback may add entries while another entry is in use.
    std::map<std::string, InMemoryNode> m_nodes;
};

} // namespace tarvel::commframework::memory

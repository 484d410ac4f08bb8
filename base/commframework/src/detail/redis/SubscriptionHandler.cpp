/*
 * Keeps a table from the handle a caller holds to the handle the wrapper currently uses, together
 * with the callback. Subscribing fills the table, a replay swaps the wrapper handles in place, and
 * unsubscribing finds the wrapper handle through it.
 */
#include "detail/redis/SubscriptionHandler.h"

#include "tarvel/system/Exception.h"
#include "tarvel/system/Log.h"

namespace tarvel::commframework::redis {

namespace {

constexpr const char* kTag = "libTarvelCommFramework";

} // namespace

SubscriptionHandler::SubscriptionHandler(IClientWrapper& wrapper) : m_wrapper(wrapper) {}

SubscriptionHandle SubscriptionHandler::subscribeChanged(const std::string& channel, Callback callback,
                                                         bool readOnReplay)
{
    std::lock_guard lock(m_mutex);
    // The number is used up before the wrapper is asked, so a throw leaves a gap: if number 1
    // throws, the next handle gets 2.
    const SubscriptionHandle handle(m_nextNumber++, channel);
    SubscriptionHandle wrapperHandle = m_wrapper.subscribeChanged(channel, callback);
    m_subscriptions.emplace(handle, Entry{readOnReplay, std::move(callback), std::move(wrapperHandle)});
    return handle;
}

void SubscriptionHandler::unsubscribe(const SubscriptionHandle& handle)
{
    std::function<void()> awaitAnswer;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_subscriptions.find(handle);
        if (found == m_subscriptions.end()) {
            return;
        }
        // Copied, because erasing the entry destroys the original.
        const SubscriptionHandle wrapperHandle = found->second.wrapperHandle;
        // Erased before the request is sent, so a later replay does not bring the subscription
        // back even if the wrapper throws.
        m_subscriptions.erase(found);
        // Sent under the lock, so that it goes to the connection the handle
        // belongs to: a replay cannot come in between.
        awaitAnswer = m_wrapper.startUnsubscribe(wrapperHandle);
    }
    awaitAnswer();
}

void SubscriptionHandler::unsubscribeLater(const SubscriptionHandle& handle, std::function<void()> confirmed)
{
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_subscriptions.find(handle);
        if (found != m_subscriptions.end()) {
            const SubscriptionHandle wrapperHandle = found->second.wrapperHandle;
            m_subscriptions.erase(found);
            try {
                m_wrapper.startUnsubscribe(wrapperHandle, std::move(confirmed));
            } catch (const tarvel::system::Exception& e) {
                TARVEL_LOG(debug, kTag, "un-subscribing " << handle.key() << ": " << tarvel::system::extractErrorMessage(e));
            } catch (const std::exception& e) {
                TARVEL_LOG(debug, kTag, "un-subscribing " << handle.key() << ": " << e.what());
            }
            return;
        }
    }
    // Reached only for an unknown handle and with the mutex released, so the function may call
    // back into this handler.
    if (confirmed) {
        confirmed();
    }
}

void SubscriptionHandler::unsubscribeAll()
{
    std::lock_guard lock(m_mutex);
    for (const auto& [handle, entry] : m_subscriptions) {
        m_wrapper.unsubscribe(entry.wrapperHandle);
    }
    m_subscriptions.clear();
}

void SubscriptionHandler::replaySubscribtions()
{
    std::lock_guard lock(m_mutex);
    for (auto& [handle, entry] : m_subscriptions) {
        // The previous wrapper handle belongs to the old connection, so a later unsubscribe needs
        // the new one. Subscribing before the read means that a change made between the two is not
        // missed.
        entry.wrapperHandle = m_wrapper.subscribeChanged(handle.key(), entry.callback);
        if (!entry.readOnReplay) {
            continue;
        }
        // The callback runs inside the try as well, so one that throws does not keep the later
        // entries from being replayed.
        try {
            redisclient::RedisValue value = m_wrapper.sendGetCommand(
                "GET", {handle.key()}, [](redisclient::RedisValue& reply) { return !reply.isError() && reply.isString(); });
            entry.callback(value.toString());
        } catch (const tarvel::system::Exception& e) {
            TARVEL_LOG(debug, kTag, "no value replayed for " << handle.key() << ": " << tarvel::system::extractErrorMessage(e));
        } catch (const std::exception& e) {
            TARVEL_LOG(debug, kTag, "no value replayed for " << handle.key() << ": " << e.what());
        }
    }
}

std::size_t SubscriptionHandler::size() const
{
    std::lock_guard lock(m_mutex);
    return m_subscriptions.size();
}

} // namespace tarvel::commframework::redis

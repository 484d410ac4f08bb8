/*
 * Plays the client in memory, with its whole state under one mutex. Tests preset what connect,
 * subscriptions and GET answer; most of the interface methods append to a time-stamped log and
 * some also change the connected flag and the live subscriptions; the query methods return copies.
 * Handlers and callbacks run after the lock is released, because they may call back into this
 * object and the mutex is not recursive. An error from connect or subscribeChanged thus passes
 * through reportError to the installed handler on the calling thread, before the method returns.
 */
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tarvel/commframework/Exceptions.h"
#include "tarvel/commframework/redis/IClientWrapper.h"

namespace tarvel::commframework::redis::test {

/// A client wrapper without a network: records every call with its time,
/// reports the errors a test asks for through the installed handler, and
/// lets a test deliver messages to subscribed callbacks. For the logic of
/// the connection manager and the subscription handler; the real wrapper
/// is tested against real servers.
class FakeClientWrapper : public IClientWrapper
{
public:
    using Clock = std::chrono::steady_clock;

    struct Call
    {
        std::string what; // "connect", "disconnect", "subscribe <channel>", "GET <key>", ...
        Clock::time_point at;
    };

    /// What connect() answers; a failure is reported as "connection to DB
    /// failed: sync connection: Connection refused" first.
    void connectSucceeds(bool succeeds)
    {
        std::lock_guard lock(m_mutex);
        // Takes effect at the next connect(); the current connected state stays as it is.
        m_connectSucceeds = succeeds;
    }

    /// The error text that the next subscriptions of `channel` report
    /// (empty: they succeed).
    void subscribeFails(const std::string& channel, const std::string& error)
    {
        std::lock_guard lock(m_mutex);
        // Stays in force until overwritten, so repeated subscriptions of the channel fail in the
        // same way.
        m_subscribeErrors[channel] = error;
    }

    /// Stored values that "GET" answers; a missing key fails as Redis's
    /// null reply does.
    void setValue(const std::string& key, const std::string& value)
    {
        std::lock_guard lock(m_mutex);
        m_values[key] = value;
    }

    /// Reports `text` through the installed handler, as the wrapper's
    /// threads do; the handler's exception passes.
    void reportError(const std::string& text)
    {
        ErrorHandler handler;
        {
            std::lock_guard lock(m_mutex);
            // Copied out because the handler typically calls forceNotConnected or connect here,
            // which lock the same mutex. The copy also stays callable if another handler is
            // installed meanwhile.
            handler = m_errorHandler;
        }
        // With no handler installed the error is dropped silently.
        if (handler) {
            handler(text);
        }
    }

    ErrorHandler errorHandler() const
    {
        std::lock_guard lock(m_mutex);
        return m_errorHandler;
    }

    /// Calls every live callback subscribed to `channel`.
    void deliver(const std::string& channel, const std::string& message)
    {
        // Collected under the lock in ascending id order, which is the order of subscription.
        std::vector<MessageCallback> callbacks;
        {
            std::lock_guard lock(m_mutex);
            for (const auto& [id, subscription] : m_live) {
                if (subscription.first == channel) {
                    callbacks.push_back(subscription.second);
                }
            }
        }
        // A callback may subscribe or unsubscribe from here. The loop runs over the copies, so one
        // that is removed by an earlier callback still gets this message.
        for (const auto& callback : callbacks) {
            callback(message);
        }
    }

    std::vector<Call> calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

    /// The call names alone, in order.
    std::vector<std::string> callNames() const
    {
        std::vector<std::string> names;
        // calls() takes the lock itself, so this method must not be used with m_mutex held.
        for (const auto& call : calls()) {
            names.push_back(call.what);
        }
        return names;
    }

    std::size_t count(const std::string& what) const
    {
        std::size_t n = 0;
        for (const auto& call : calls()) {
            // Compares the whole text: count("subscribe") does not find "subscribe a".
            n += call.what == what ? 1 : 0;
        }
        return n;
    }

    void clearCalls()
    {
        std::lock_guard lock(m_mutex);
        // Empties the log alone; connection state, presets and live subscriptions survive.
        m_calls.clear();
    }

    bool connected() const
    {
        std::lock_guard lock(m_mutex);
        return m_connected;
    }

    // IClientWrapper

    void setCommunicationTimeout(std::chrono::milliseconds) override {}

    bool connect() override
    {
        bool succeeds = false;
        {
            // Log entry and new state are written under one lock and before the error is reported,
            // so a handler that asks available() already sees the failure.
            std::lock_guard lock(m_mutex);
            _record("connect");
            succeeds = m_connectSucceeds;
            m_connected = succeeds;
        }
        if (!succeeds) {
            // If the handler throws, the exception leaves connect() and no false is returned.
            reportError("connection to DB failed: sync connection: Connection refused");
        }
        return succeeds;
    }

    redisclient::RedisValue sendSetCommand(const std::string& command, std::deque<std::string> arguments,
                                           CheckResultCallback check) override
    {
        // Set and get commands share one path and differ just in the exception thrown for a
        // refused reply.
        return _command<SetException>(command, arguments, check);
    }

    redisclient::RedisValue sendGetCommand(const std::string& command, std::deque<std::string> arguments,
                                           CheckResultCallback check) override
    {
        return _command<GetException>(command, arguments, check);
    }

    void unsubscribe(const SubscriptionHandle& handle) override
    {
        std::lock_guard lock(m_mutex);
        _record("unsubscribe " + std::to_string(handle.id()) + " " + handle.key());
        // Erasing an id that is no longer live, for example after disconnect(), does nothing, but
        // the call is still logged.
        m_live.erase(handle.id());
    }

    SubscriptionHandle subscribeChanged(const std::string& channel, MessageCallback callback) override
    {
        // Carries the preset error out of the locked block, so that the handler runs unlocked.
        std::string error;
        SubscriptionHandle handle;
        {
            std::lock_guard lock(m_mutex);
            _record("subscribe " + channel);
            if (const auto found = m_subscribeErrors.find(channel); found != m_subscribeErrors.end()) {
                error = found->second;
            }
            if (error.empty()) {
                // A failed subscription uses up no id, keeps no callback and returns the
                // default-made handle.
                handle = SubscriptionHandle(m_nextLibraryId++, channel);
                m_live[handle.id()] = {channel, std::move(callback)};
            }
        }
        if (!error.empty()) {
            reportError(error);
        }
        return handle;
    }

    void installRedisErrorHandler(ErrorHandler handler) override
    {
        std::lock_guard lock(m_mutex);
        // Not logged, so that call lists show no trace of a manager installing its handler.
        m_errorHandler = std::move(handler);
    }

    void clearMsgHandlers() override
    {
        std::lock_guard lock(m_mutex);
        // Logged only: the live subscriptions remain and deliver() still reaches them.
        _record("clearMsgHandlers");
    }

    void disconnect() override
    {
        std::lock_guard lock(m_mutex);
        _record("disconnect");
        m_connected = false;
        // Subscriptions do not survive a disconnect; after the next connect() they have to be made
        // again before deliver() finds them.
        m_live.clear();
    }

    bool available() override
    {
        std::lock_guard lock(m_mutex);
        return m_connected;
    }

    void updateConnectionDetails(const std::string& host) override
    {
        std::lock_guard lock(m_mutex);
        _record("host " + host);
    }

    void forceNotConnected() override
    {
        std::lock_guard lock(m_mutex);
        _record("forceNotConnected");
        // Unlike disconnect(), this leaves the live subscriptions in place.
        m_connected = false;
    }

private:
    // The caller must hold m_mutex; locking here again would deadlock.
    void _record(const std::string& what) { m_calls.push_back({what, Clock::now()}); }

    template <typename ExceptionType>
    redisclient::RedisValue _command(const std::string& command, const std::deque<std::string>& arguments,
                                     const CheckResultCallback& check)
    {
        // Stays a null reply unless GET finds a stored value. Other commands, SET included, are
        // logged but change nothing in m_values, and the connected flag is not consulted.
        redisclient::RedisValue reply;
        {
            std::lock_guard lock(m_mutex);
            // Joined with blanks: GET with the argument k is logged as "GET k".
            std::string what = command;
            for (const auto& argument : arguments) {
                what += " " + argument;
            }
            _record(what);
            if (command == "GET" && !arguments.empty()) {
                if (const auto found = m_values.find(arguments.front()); found != m_values.end()) {
                    reply = redisclient::RedisValue(found->second);
                }
            }
        }
        // The caller's check decides what counts as a failure, and it runs without the lock, so it
        // may use the wrapper.
        if (!check(reply)) {
            TARVEL_THROW(ExceptionType, "refused reply to " + command);
        }
        return reply;
    }

    mutable std::mutex m_mutex; // guards everything below
    std::vector<Call> m_calls;
    ErrorHandler m_errorHandler;
    bool m_connectSucceeds = true;
    bool m_connected = false;
    std::map<std::string, std::string> m_subscribeErrors;
    std::map<std::string, std::string> m_values;
    std::map<unsigned, std::pair<std::string, MessageCallback>> m_live;
    // Not reset by disconnect(), so an old handle cannot remove a later subscription.
    unsigned m_nextLibraryId = 1;
};

} // namespace tarvel::commframework::redis::test

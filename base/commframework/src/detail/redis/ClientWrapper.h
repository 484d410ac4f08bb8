#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "tarvel/commframework/redis/IClientWrapper.h"

namespace redisclient {
class RedisAsyncClient;
class RedisSyncClient;
} // namespace redisclient

namespace tarvel::commframework::redis {

class Heartbeat;

/// Owns the two redisclient connections of a wrapper and does the work.
/// Failures of an operation come back as an exception or as an error text;
/// failures that arrive on their own (the library's error handlers, the
/// heartbeat) go to `reportError`, fixed at construction.
class ClientWrapperImpl
{
public:
    struct SubscribeResult
    {
        SubscriptionHandle handle;
        /// Empty on success.
        std::string error;
    };

    ClientWrapperImpl(tarvel::system::IOService& io, std::string host, unsigned port, ClientWrapperOptions options,
                      std::function<void(const std::string&)> reportError);
    ~ClientWrapperImpl();
    ClientWrapperImpl(const ClientWrapperImpl&) = delete;
    ClientWrapperImpl& operator=(const ClientWrapperImpl&) = delete;

    void setCommunicationTimeout(std::chrono::milliseconds timeout);
    /// (connected, error text).
    std::pair<bool, std::string> connect();
    /// Throw SetException/GetException for our own failures and let the
    /// library's boost::system::system_error pass.
    redisclient::RedisValue sendSetCommand(const std::string& command, const std::deque<std::string>& arguments,
                                           const CheckResultCallback& check);
    redisclient::RedisValue sendGetCommand(const std::string& command, const std::deque<std::string>& arguments,
                                           const CheckResultCallback& check);
    SubscribeResult subscribeChanged(const std::string& channel, IClientWrapper::MessageCallback callback);
    void unsubscribe(const SubscriptionHandle& handle);
    /// Sends the unsubscription and returns the wait for its answer.
    std::function<void()> startUnsubscribe(const SubscriptionHandle& handle, std::function<void()> confirmed);
    /// Ends a library subscription without waiting for the server.
    void withdraw(const SubscriptionHandle& handle);
    void clearMsgHandlers();
    void disconnect();
    bool available();
    void updateConnectionDetails(const std::string& host);
    void forceNotConnected();

private:
    template <typename ExceptionType>
    redisclient::RedisValue _sendCommand(const std::string& command, const std::deque<std::string>& arguments,
                                         const CheckResultCallback& check, bool readPath);
    void _startHeartbeat();

    tarvel::system::IOService& m_io;
    const ClientWrapperOptions m_options;
    const std::function<void(const std::string&)> m_reportError;

    // Guards the connections, the heartbeat, the host and the time-out. A
    // command holds it from sending until its reply is checked. Recursive:
    // the check of a reply may use the wrapper. Never held while a
    // connection or the heartbeat is destroyed: their threads may be
    // waiting for it.
    std::recursive_mutex m_mutex;
    std::unique_ptr<redisclient::RedisSyncClient> m_syncClient;
    std::unique_ptr<redisclient::RedisAsyncClient> m_asyncClient;
    std::unique_ptr<Heartbeat> m_heartbeat;
    std::string m_host;
    const unsigned m_port;
    std::chrono::milliseconds m_communicationTimeout{200};

    // Read without the mutex first, so that a command after
    // forceNotConnected fails without waiting for one under way.
    std::atomic<bool> m_connected{false};
};

/// The IClientWrapper: forwards to ClientWrapperImpl and routes every error
/// text to the installed error handler.
class ClientWrapper : public IClientWrapper
{
public:
    ClientWrapper(tarvel::system::IOService& io, std::string host, unsigned port, ClientWrapperOptions options);
    ~ClientWrapper() override;

    void setCommunicationTimeout(std::chrono::milliseconds timeout) override;
    bool connect() override;
    redisclient::RedisValue sendSetCommand(const std::string& command, std::deque<std::string> arguments,
                                           CheckResultCallback check) override;
    redisclient::RedisValue sendGetCommand(const std::string& command, std::deque<std::string> arguments,
                                           CheckResultCallback check) override;
    void unsubscribe(const SubscriptionHandle& handle) override;
    std::function<void()> startUnsubscribe(const SubscriptionHandle& handle,
                                           std::function<void()> confirmed) override;
    SubscriptionHandle subscribeChanged(const std::string& channel, MessageCallback callback) override;
    void installRedisErrorHandler(ErrorHandler handler) override;
    void clearMsgHandlers() override;
    void disconnect() override;
    bool available() override;
    void updateConnectionDetails(const std::string& host) override;
    void forceNotConnected() override;

    /// Gives a non-empty text to a copy of the error handler, called
    /// without any lock held.
    void on_error(const std::string& text) const;

private:
    mutable std::mutex m_handlerMutex; // guards m_errorHandler
    ErrorHandler m_errorHandler;
    // Last: its threads call on_error until it is gone.
    std::unique_ptr<ClientWrapperImpl> m_impl;
};

} // namespace tarvel::commframework::redis

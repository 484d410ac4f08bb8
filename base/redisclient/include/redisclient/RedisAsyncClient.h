#pragma once

#include "redisclient/Forward.h"
#include "redisclient/RedisValue.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace redisclient {

/// A publish/subscribe connection driven by an io_context: the caller runs
/// the io_context (one thread in this system) and every handler runs there,
/// one at a time.
///
/// Any thread may call any member: the work is posted to the io_context in
/// call order. Several handles may listen to one channel; each gets its own
/// confirmation and every message published after it. SUBSCRIBE goes to the
/// server once per handle (the server confirms every one, first in first
/// out per channel); UNSUBSCRIBE goes only when the last handle of a channel
/// goes.
///
/// Handler guarantees: once unsubscribe(), clearMsgHandlers(), disconnect()
/// or the destructor has returned, no handler it dropped runs any more. To
/// give that guarantee these calls wait for a handler that is running on the
/// io_context's thread at that moment, so a handler must never wait for a
/// thread that may be inside one of them. Calling them from within a handler
/// is fine.
///
/// When the connection fails (the server closes it: "End of file"), every
/// subscription is gone, waiting confirmations and completions are dropped
/// without a call, and the error handler gets the error code's message()
/// text once. The client does not reconnect by itself; connect() may be
/// called again.
///
/// An exception thrown by a handler leaves io_context::run() once the client
/// has finished the batch of replies it was working on; the client stays
/// usable.
///
/// The client must be destroyed before its io_context.
class RedisAsyncClient
{
public:
    /// What subscribe() returns: valid at once, also before the
    /// confirmation; ids start at 1 and are never reused by a client.
    struct Handle
    {
        std::size_t id = 0;
        std::string channel;
    };

    using ConnectHandler = std::function<void(const boost::system::error_code& ec)>;
    /// The message's bytes (binary-safe).
    using MessageHandler = std::function<void(const std::string& message)>;
    /// The server's answer to SUBSCRIBE: ["subscribe", channel, count], or
    /// an error value when the server refused it or the client was not
    /// connected (then the handle is dead and gets no message).
    using ConfirmHandler = std::function<void(const RedisValue& reply)>;
    /// Not an error value when the handle is gone: the server's answer to
    /// UNSUBSCRIBE, or the same form (["unsubscribe", channel, count of
    /// channels still listened to]) when no UNSUBSCRIBE was needed.
    using UnsubscribeHandler = std::function<void(const RedisValue& reply)>;
    using ErrorHandler = std::function<void(const std::string& errorText)>;

    explicit RedisAsyncClient(boost::asio::io_context& io);
    ~RedisAsyncClient();
    RedisAsyncClient(const RedisAsyncClient&) = delete;
    RedisAsyncClient& operator=(const RedisAsyncClient&) = delete;

    /// Starts connecting; `handler` gets the outcome on the io_context
    /// (already_connected while a connection exists or is being made).
    /// Subscriptions made while the connection is being made are sent once
    /// it stands.
    void connect(const Endpoint& endpoint, ConnectHandler handler);

    /// Subscribes one more handle to `channel`. The handlers are copied and
    /// run on the io_context; either may be empty.
    Handle subscribe(const std::string& channel, MessageHandler msgHandler,
                     ConfirmHandler confirmHandler = {});

    /// Ends the handle: from the return on none of its handlers runs. An
    /// unknown or already ended handle only gets its completion.
    void unsubscribe(const Handle& handle, UnsubscribeHandler completion = {});

    /// Drops the message handlers of every current handle; the server side
    /// subscriptions stay and their confirmations are still delivered.
    void clearMsgHandlers();

    /// Receives connection failures as text; replaces any previous handler.
    void installErrorHandler(ErrorHandler handler);

    /// True from a successful connect until disconnect() or a failure.
    bool isConnected() const;

    /// Closes the connection and forgets every handle and handler waiting
    /// on it; the error handler is not called for this close.
    void disconnect();

private:
    class Impl;
    std::shared_ptr<Impl> m_impl;
};

} // namespace redisclient

#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "redisclient/RedisValue.h"
#include "tarvel/commframework/SubscriptionHandle.h"

namespace tarvel::system {
class IOService;
} // namespace tarvel::system

namespace tarvel::commframework::redis {

/// The acceptance test of a command's reply; the command fails when it
/// answers false.
using CheckResultCallback = std::function<bool(redisclient::RedisValue&)>;

/// The connection of one client to one Redis server: a synchronous
/// connection for commands and an asynchronous one for subscriptions, every
/// wait bounded (200 ms per command and per subscription confirmation,
/// 100 ms per unsubscription, 2 s per connect).
///
/// Failures of the connection are given as a text to one error handler. The
/// initial handler throws CommunicationException with the text, on the
/// thread that reported it: the caller of an operation, the I/O thread of
/// the service the wrapper runs on (the server closed the connection: "End
/// of file"), or the heartbeat's thread ("Connection lost"). A connection
/// manager installs its own handler to reconnect instead.
///
/// Threads: any thread may call any operation, except that the blocking
/// ones (connect, commands, subscribe, unsubscribe) must never be called on
/// the I/O service's thread, whose handlers they wait for.
class IClientWrapper
{
public:
    using ErrorHandler = std::function<void(const std::string& errorText)>;
    using MessageCallback = std::function<void(const std::string& message)>;

    virtual ~IClientWrapper() = default;

    /// Bound of each command and of each wait for a subscription's or the
    /// asynchronous connection's confirmation; 200 ms unless changed.
    virtual void setCommunicationTimeout(std::chrono::milliseconds timeout) = 0;

    /// Opens both connections anew (dropping the old ones) and starts the
    /// heartbeat when asked for. A failure goes to the error handler as a
    /// text beginning "connection to DB failed" and gives false.
    virtual bool connect() = 0;

    /// Sends a command of the write path and returns the reply `check`
    /// accepted. Throws SetException when not connected, when `check`
    /// refuses the reply, and when the connection fails under the command
    /// (the failure's text goes to the error handler first, whose own
    /// exception then wins).
    virtual redisclient::RedisValue sendSetCommand(const std::string& command, std::deque<std::string> arguments,
                                                   CheckResultCallback check) = 0;

    /// As sendSetCommand, for the read path: GetException.
    virtual redisclient::RedisValue sendGetCommand(const std::string& command, std::deque<std::string> arguments,
                                                   CheckResultCallback check) = 0;

    /// Ends a subscription and waits up to 100 ms for the server to confirm;
    /// UnsubscribeException when it cannot. A handle numbered 0 (a failed
    /// subscription) is confirmed at once. No callback of the subscription
    /// runs after the return.
    virtual void unsubscribe(const SubscriptionHandle& handle) = 0;

    /// unsubscribe in two halves: sends the request (throwing as unsubscribe
    /// does when it cannot) and returns the wait for the server's answer
    /// (up to 100 ms from the request, throwing as unsubscribe does), so
    /// that a caller need not hold its own locks while it waits. No callback
    /// of the subscription runs after the return. `confirmed`, when given,
    /// runs on the I/O thread once the server has confirmed, whether anybody
    /// waits or not; it must not block. The default unsubscribes at once and
    /// returns a wait that does nothing.
    virtual std::function<void()> startUnsubscribe(const SubscriptionHandle& handle,
                                                   std::function<void()> confirmed = {})
    {
        unsubscribe(handle);
        if (confirmed) {
            confirmed();
        }
        return [] {};
    }

    /// Subscribes `callback` to `channel` and waits for the server's
    /// confirmation. The callback runs on the I/O thread; an exception it
    /// throws is logged and dropped, except a plain CommunicationException
    /// (a connection failed for good), which leaves the I/O thread's loop
    /// so that its protection ends the process. A failure goes to the error handler
    /// ("Timeout on subscribe", "redis async client unavailable for
    /// subscription", "Subscribing to channel '<channel>' failed: '<reply>'")
    /// and gives a handle numbered 0 with an empty channel, except after a
    /// time-out: the request stands, so the real handle comes back and ends
    /// the subscription when unsubscribed; if the error handler throws, the
    /// request is withdrawn before the exception leaves.
    virtual SubscriptionHandle subscribeChanged(const std::string& channel, MessageCallback callback) = 0;

    /// Replaces the error handler.
    virtual void installRedisErrorHandler(ErrorHandler handler) = 0;

    /// Drops the callbacks of every subscription; the server-side
    /// subscriptions stay.
    virtual void clearMsgHandlers() = 0;

    /// Closes both connections and stops the heartbeat; afterwards every
    /// command throws. No error is reported for this close.
    virtual void disconnect() = 0;

    /// Whether the subscription connection stands.
    virtual bool available() = 0;

    /// The host (an IP address text) of the next connect; the port stays.
    virtual void updateConnectionDetails(const std::string& host) = 0;

    /// Makes every command and subscription fail at once, without touching
    /// the network, until the next successful connect.
    virtual void forceNotConnected() = 0;
};

struct ClientWrapperOptions
{
    /// Sends "PING" every second and reports "Connection lost" when it
    /// fails.
    bool withHeartbeat = false;
    /// Index of a network interface by name, for link-local addresses
    /// (interface "local"); empty: the operating system's. Tests use it to
    /// reach a server on another interface.
    std::function<unsigned(const std::string& interfaceName)> interfaceIndex;
};

/// A wrapper for `host` (an IPv4 or IPv6 address text) and `port`, not yet
/// connected. Its asynchronous connection runs on `io`, which must outlive
/// it; the first connect starts one worker on `io` when it has none.
std::unique_ptr<IClientWrapper> createClientWrapper(tarvel::system::IOService& io, std::string host, unsigned port,
                                                    ClientWrapperOptions options = {});

} // namespace tarvel::commframework::redis

#pragma once

#include "redisclient/Forward.h"
#include "redisclient/RedisBuffer.h"
#include "redisclient/RedisValue.h"

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace redisclient {

/// A blocking Redis connection: each command is sent and its reply awaited
/// on the calling thread.
///
/// The socket belongs to the io_context given at construction, but the
/// client never needs it to run: every wait is bounded on the caller's
/// thread. Any thread may call any member; commands are serialised, so a
/// second caller waits while one command runs (at most its time-out).
///
/// Failures of the connection (refused, closed by the server, time-out)
/// reach the caller as boost::system::system_error whose what() is exactly
/// the error code's message() ("End of file", "Connection timed out", ...),
/// so the text can be matched. Error replies of the server ("ERR ...") are
/// not failures: they come back as a RedisValue with isError().
///
/// A command that times out leaves the connection open; its reply, when it
/// comes, is read and dropped by the next command, which returns its own.
/// The client never reconnects by itself.
class RedisSyncClient
{
public:
    using ErrorHandler = std::function<void(const std::string& errorText)>;

    explicit RedisSyncClient(boost::asio::io_context& io);
    /// Closes the connection; never throws, calls no handler.
    ~RedisSyncClient();
    RedisSyncClient(const RedisSyncClient&) = delete;
    RedisSyncClient& operator=(const RedisSyncClient&) = delete;

    /// Bound of connect(); default 2 s; zero waits without limit.
    void setConnectTimeout(std::chrono::microseconds timeout);
    /// Bound of each command, sending and waiting for the reply together;
    /// default 2 s; zero waits without limit.
    void setCommandTimeout(std::chrono::microseconds timeout);

    /// Connects to `endpoint` (closing any previous connection). Returns
    /// true on success; otherwise false with the reason in `ec`
    /// (boost::asio::error::timed_out when the connect time-out passed).
    bool connect(const Endpoint& endpoint, boost::system::error_code& ec);

    /// Sends `cmd` with `args` and blocks for its reply. Throws
    /// boost::system::system_error when not connected (not_connected), on a
    /// time-out (timed_out; the connection stays), when the server closed
    /// the connection (eof, "End of file") or on another network or protocol
    /// failure; all but the time-out close the connection.
    RedisValue command(std::string cmd, std::deque<RedisBuffer> args = {});

    /// The handler is told of failures that no caller sees as an exception:
    /// a failed close in disconnect(). Failures of command() are thrown, not
    /// reported here, so nothing is reported twice.
    void installErrorHandler(ErrorHandler handler);

    /// True from a successful connect() until disconnect() or a failure that
    /// closed the connection. A server that went away unnoticed is found by
    /// the next command.
    bool isConnected() const;

    /// Closes the connection; late replies still owed are forgotten.
    void disconnect();

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace redisclient

/*
 * Sends Redis commands over one TCP connection and blocks the caller until a reply, a time-out or
 * an error. The public class forwards to Impl, where connect, command and disconnect take turns
 * under m_mutex. A command is serialised into m_out and written by _writeAll; its reply is pulled
 * from m_reader, which _readSome feeds while the reply is incomplete. One deadline covers both
 * writing and reading. Errors that leave the stream unusable close the connection through _fail,
 * and connect must then succeed before the next command.
 */
#include "redisclient/RedisSyncClient.h"

#include "CommandWriter.h"
#include "Errors.h"
#include "ReplyReader.h"
#include "SocketWait.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <array>
#include <atomic>
#include <cerrno>
#include <mutex>

#include <poll.h>
#include <sys/socket.h>

namespace redisclient {

namespace {

using boost::asio::ip::tcp;
using boost::system::error_code;

constexpr std::chrono::microseconds kDefaultTimeout = std::chrono::seconds(2);

// An interrupted call is treated the same way: it transferred nothing and can be tried again after
// a wait.
bool wouldBlock(const error_code& ec)
{
    return ec == boost::asio::error::would_block || ec == boost::asio::error::try_again ||
           ec == boost::asio::error::interrupted;
}

} // namespace

class RedisSyncClient::Impl
{
public:
    explicit Impl(boost::asio::io_context& io) : m_socket(io) {}

    ~Impl() { _close(); }

    // Stored without taking m_mutex, so a change does not wait for a running command; it applies
    // from the next deadline computed. Zero or less means no limit.
    void setConnectTimeout(std::chrono::microseconds t) { m_connectTimeoutUs = t.count(); }
    void setCommandTimeout(std::chrono::microseconds t) { m_commandTimeoutUs = t.count(); }

    bool connect(const Endpoint& endpoint, error_code& ec)
    {
        std::lock_guard lock(m_mutex);
        // An earlier connection goes first, and with it the count of owed replies. The reader is
        // renewed as well, since half a reply left in it would corrupt the new stream.
        _close();
        m_reader.reset();
        ec = _connect(endpoint);
        if (ec) {
            _close();
            return false;
        }
        m_connected = true;
        return true;
    }

    RedisValue command(std::string_view cmd, const std::deque<RedisBuffer>& args)
    {
        std::lock_guard lock(m_mutex);
        if (!m_connected) {
            throw RedisError(boost::asio::error::not_connected);
        }
        // Taken after the lock, so time spent waiting for another thread's command does not count.
        const Deadline deadline = deadlineAfter(std::chrono::microseconds(m_commandTimeoutUs.load()));
        m_out.clear();
        appendCommand(m_out, cmd, args);
        // If this throws, m_outstanding has not been raised yet, so a command that timed out
        // before its first byte owes no reply.
        _writeAll(deadline);

        // Replies come in request order. Those of commands that timed out
        // earlier come first; reading them off here keeps every later
        // command paired with its own reply.
        ++m_outstanding;
        bool waitFirst = true;
        for (;;) {
            RedisValue reply;
            switch (m_reader.next(reply)) {
            case ReplyReader::Result::Reply:
                // With one timed-out command before this one the count is 2: the first reply
                // brings it to 1 and is dropped, the second brings it to 0 and is returned.
                if (--m_outstanding == 0) {
                    return reply;
                }
                break;
            // _fail does not return, so control cannot fall into the next case.
            case ReplyReader::Result::Error: _fail(makeErrorCode(ClientError::protocol));
            case ReplyReader::Result::Incomplete:
                _readSome(deadline, waitFirst);
                // More of the reply may already be in the socket, so later rounds read first and
                // poll only when the read would block.
                waitFirst = false;
                break;
            }
        }
    }

    void installErrorHandler(ErrorHandler handler)
    {
        std::lock_guard lock(m_handlerMutex);
        m_errorHandler = std::move(handler);
    }

    // Reads the atomic without m_mutex, so it answers during a running command. A peer that has
    // closed goes unnoticed until a command fails.
    bool isConnected() const { return m_connected; }

    void disconnect()
    {
        std::unique_lock lock(m_mutex);
        const error_code ec = _close();
        // The handler runs on a copy with neither mutex held, so it may call back into this client
        // without a deadlock.
        lock.unlock();
        if (ec) {
            ErrorHandler handler;
            {
                std::lock_guard handlerLock(m_handlerMutex);
                handler = m_errorHandler;
            }
            if (handler) {
                handler(ec.message());
            }
        }
    }

private:
    error_code _connect(const Endpoint& endpoint)
    {
        const Deadline deadline = deadlineAfter(std::chrono::microseconds(m_connectTimeoutUs.load()));
        error_code ec;
        m_socket.open(endpoint.protocol(), ec);
        if (!ec) {
            m_socket.non_blocking(true, ec);
        }
        if (!ec) {
            m_socket.set_option(tcp::no_delay(true), ec);
        }
        if (ec) {
            return ec;
        }
        // Asio's blocking connect has no time-out, so the connect is started
        // non-blocking on the socket's descriptor and awaited here.
        const int fd = m_socket.native_handle();
        if (::connect(fd, endpoint.data(), static_cast<socklen_t>(endpoint.size())) == 0) {
            return {};
        }
        // EINTR does not cancel a connect: it goes on in the background as with EINPROGRESS, and
        // POLLOUT tells when it has ended.
        if (errno != EINPROGRESS && errno != EINTR) {
            return {errno, boost::system::system_category()};
        }
        ec = waitReady(fd, POLLOUT, deadline);
        if (ec) {
            return ec;
        }
        // Writable means finished, not successful. SO_ERROR holds the outcome, and 0 makes an
        // error code that tests false.
        int result = 0;
        socklen_t length = sizeof result;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &length) != 0) {
            return {errno, boost::system::system_category()};
        }
        return {result, boost::system::system_category()};
    }

    void _writeAll(const Deadline& deadline)
    {
        std::size_t sent = 0;
        while (sent < m_out.size()) {
            error_code ec;
            sent += m_socket.write_some(boost::asio::buffer(m_out.data() + sent, m_out.size() - sent), ec);
            if (!ec) {
                continue;
            }
            if (wouldBlock(ec)) {
                ec = waitReady(m_socket.native_handle(), POLLOUT, deadline);
                if (!ec) {
                    continue;
                }
            }
            if (ec == boost::asio::error::timed_out && sent == 0) {
                // Nothing of this command left: the stream is still whole.
                throw RedisError(ec);
            }
            // Half a command on the wire cannot be taken back.
            _fail(ec);
        }
    }

    // Feeds the reader one chunk of at most 16 KiB; command() calls again while the reply is
    // incomplete. A time-out keeps the connection, the partial reply in m_reader and
    // m_outstanding, so the next command can resume there.
    void _readSome(const Deadline& deadline, bool waitFirst)
    {
        for (;;) {
            error_code ec;
            if (waitFirst) {
                ec = waitReady(m_socket.native_handle(), POLLIN, deadline);
                if (ec == boost::asio::error::timed_out) {
                    // The reply may still come; the next command drops it.
                    throw RedisError(ec);
                }
                if (ec) {
                    _fail(ec);
                }
            }
            const std::size_t n = m_socket.read_some(boost::asio::buffer(m_buffer), ec);
            if (!ec) {
                m_reader.feed(m_buffer.data(), n);
                return;
            }
            if (!wouldBlock(ec)) {
                _fail(ec);
            }
            waitFirst = true;
        }
    }

    [[noreturn]] void _fail(const error_code& ec)
    {
        _close();
        throw RedisError(ec);
    }

    // Returns the close error alone; a shutdown error, for instance because the peer is already
    // gone, is ignored. A socket that is not open is accepted, so callers need not check. Apart
    // from the destructor, they hold m_mutex.
    error_code _close()
    {
        m_connected = false;
        m_outstanding = 0;
        error_code closeError;
        if (m_socket.is_open()) {
            error_code ignored;
            m_socket.shutdown(tcp::socket::shutdown_both, ignored);
            m_socket.close(closeError);
        }
        return closeError;
    }

    std::mutex m_mutex; // serialises commands, connect and disconnect
    tcp::socket m_socket;
    ReplyReader m_reader;
    std::array<char, 16 * 1024> m_buffer{};
    std::string m_out;
    std::size_t m_outstanding = 0; // replies still owed, ours included
    std::atomic<std::int64_t> m_connectTimeoutUs{kDefaultTimeout.count()};
    std::atomic<std::int64_t> m_commandTimeoutUs{kDefaultTimeout.count()};
    std::atomic<bool> m_connected{false};

    std::mutex m_handlerMutex; // guards m_errorHandler only
    ErrorHandler m_errorHandler;
};

RedisSyncClient::RedisSyncClient(boost::asio::io_context& io) : m_impl(std::make_unique<Impl>(io)) {}

RedisSyncClient::~RedisSyncClient() = default;

void RedisSyncClient::setConnectTimeout(std::chrono::microseconds timeout)
{
    m_impl->setConnectTimeout(timeout);
}

void RedisSyncClient::setCommandTimeout(std::chrono::microseconds timeout)
{
    m_impl->setCommandTimeout(timeout);
}

bool RedisSyncClient::connect(const Endpoint& endpoint, boost::system::error_code& ec)
{
    return m_impl->connect(endpoint, ec);
}

RedisValue RedisSyncClient::command(std::string cmd, std::deque<RedisBuffer> args)
{
    return m_impl->command(cmd, args);
}

void RedisSyncClient::installErrorHandler(ErrorHandler handler)
{
    m_impl->installErrorHandler(std::move(handler));
}

bool RedisSyncClient::isConnected() const
{
    return m_impl->isConnected();
}

void RedisSyncClient::disconnect()
{
    m_impl->disconnect();
}

} // namespace redisclient

#include "redisclient/RedisAsyncClient.h"

#include "CommandWriter.h"
#include "Errors.h"
#include "ReplyReader.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <atomic>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <set>

namespace redisclient {

namespace {

using boost::asio::ip::tcp;
using boost::system::error_code;

struct Subscriber
{
    RedisAsyncClient::MessageHandler onMessage;
    RedisAsyncClient::ConfirmHandler onConfirm;
};

/// A reply the server owes: one per SUBSCRIBE or UNSUBSCRIBE sent, each
/// with a single channel, so every confirmation or error pairs with the
/// oldest entry.
struct Pending
{
    bool subscribe = true;
    std::string channel;
    std::size_t completion = 0; // UNSUBSCRIBE: key into the completion table
};

struct Channel
{
    std::set<std::size_t> live;        // handles not unsubscribed
    std::set<std::size_t> confirmed;   // live handles whose confirmation came
    std::deque<std::size_t> awaiting;  // handles whose SUBSCRIBE awaits its reply, in send order
    std::size_t unsubscribing = 0;     // UNSUBSCRIBEs awaiting their reply
};

enum class State { Idle, Connecting, Connected, Closed };

} // namespace

// Two halves with their own rules:
// - the protocol state (socket, reader, channels, owed replies) is touched
//   only on m_strand;
// - the handler tables are guarded by m_tableMutex, never held while a
//   handler runs. m_callMutex is held while a handler runs. A public call
//   that drops handlers first changes the tables (so no handler starts from
//   then on) and then takes m_callMutex once, to wait for a handler that
//   is running. m_callMutex is recursive because handlers may call back
//   into the client; the order is always m_callMutex before m_tableMutex.
class RedisAsyncClient::Impl : public std::enable_shared_from_this<Impl>
{
public:
    explicit Impl(boost::asio::io_context& io)
        : m_strand(boost::asio::make_strand(io)), m_socket(m_strand)
    {
    }

    // ---- public side, any thread ----

    void connect(const Endpoint& endpoint, ConnectHandler handler)
    {
        std::uint64_t generation = 0;
        {
            std::lock_guard lock(m_tableMutex);
            generation = m_generation;
        }
        boost::asio::post(m_strand, [self = shared_from_this(), endpoint, handler = std::move(handler),
                                     generation]() mutable {
            self->_doConnect(endpoint, std::move(handler), generation);
            self->_rethrowHandlerFailure();
        });
    }

    Handle subscribe(const std::string& channel, MessageHandler onMessage, ConfirmHandler onConfirm)
    {
        const std::size_t id = m_nextId++;
        {
            std::lock_guard lock(m_tableMutex);
            m_subscribers[id] = std::make_shared<const Subscriber>(
                Subscriber{std::move(onMessage), std::move(onConfirm)});
        }
        boost::asio::post(m_strand, [self = shared_from_this(), id, channel] {
            self->_doSubscribe(id, channel);
            self->_rethrowHandlerFailure();
        });
        return Handle{id, channel};
    }

    void unsubscribe(const Handle& handle, UnsubscribeHandler completion)
    {
        std::size_t completionKey = 0;
        {
            std::lock_guard lock(m_tableMutex);
            m_subscribers.erase(handle.id);
            if (completion) {
                completionKey = m_nextCompletion++;
                m_completions[completionKey] = std::make_shared<const UnsubscribeHandler>(std::move(completion));
            }
        }
        _waitForRunningHandler();
        boost::asio::post(m_strand, [self = shared_from_this(), id = handle.id, channel = handle.channel,
                                     completionKey] {
            self->_doUnsubscribe(id, channel, completionKey);
            self->_rethrowHandlerFailure();
        });
    }

    void clearMsgHandlers()
    {
        {
            std::lock_guard lock(m_tableMutex);
            // Entries are replaced, not changed: a handler that is running
            // (this may be called from one) keeps its own copy alive.
            for (auto& [id, subscriber] : m_subscribers) {
                subscriber = std::make_shared<const Subscriber>(Subscriber{{}, subscriber->onConfirm});
            }
        }
        _waitForRunningHandler();
    }

    void installErrorHandler(ErrorHandler handler)
    {
        std::lock_guard lock(m_tableMutex);
        m_errorHandler = std::make_shared<const ErrorHandler>(std::move(handler));
    }

    bool isConnected() const { return m_connected; }

    void disconnect()
    {
        std::uint64_t target = 0;
        {
            std::lock_guard lock(m_tableMutex);
            target = ++m_generation;
            m_subscribers.clear();
            m_completions.clear();
            m_connected = false;
        }
        _waitForRunningHandler();
        boost::asio::post(m_strand, [self = shared_from_this(), target] { self->_doClose(target); });
    }

    void shutdown()
    {
        {
            std::lock_guard lock(m_tableMutex);
            m_errorHandler.reset();
        }
        disconnect();
    }

private:
    void _waitForRunningHandler() { std::lock_guard wait(m_callMutex); }

    // ---- protocol side, on m_strand only ----

    void _doConnect(const Endpoint& endpoint, ConnectHandler handler, std::uint64_t generation)
    {
        {
            std::lock_guard lock(m_tableMutex);
            if (generation != m_generation) {
                return; // disconnect() came after this request and dropped it
            }
        }
        if (m_state == State::Connecting || m_state == State::Connected) {
            if (m_activeGeneration == generation) {
                _callConnect(handler, boost::asio::error::already_connected);
                return;
            }
            _teardown(); // left over from before a disconnect() whose close has not run yet
        }
        m_activeGeneration = generation;
        ++m_serial;
        m_state = State::Connecting;
        m_reader.reset();
        error_code ec;
        m_socket.open(endpoint.protocol(), ec);
        if (!ec) {
            m_socket.set_option(tcp::no_delay(true), ec);
        }
        if (ec) {
            _teardown();
            _callConnect(handler, ec);
            return;
        }
        m_connectHandler = std::move(handler);
        m_socket.async_connect(endpoint, [self = shared_from_this(), serial = m_serial](const error_code& ec) {
            self->_onConnect(ec, serial);
            self->_rethrowHandlerFailure();
        });
    }

    void _onConnect(const error_code& ec, std::uint64_t serial)
    {
        if (serial != m_serial || m_state != State::Connecting) {
            return;
        }
        ConnectHandler handler = std::move(m_connectHandler);
        m_connectHandler = nullptr;
        if (ec) {
            _teardown();
            _callConnect(handler, ec);
            return;
        }
        {
            std::lock_guard lock(m_tableMutex);
            if (m_generation != m_activeGeneration) {
                return; // disconnect() is on its way; its close ends this
            }
            m_connected = true;
        }
        m_state = State::Connected;
        _startRead();
        _startWrite();
        _callConnect(handler, {});
    }

    void _doClose(std::uint64_t target)
    {
        if (m_activeGeneration < target && (m_state == State::Connecting || m_state == State::Connected)) {
            _teardown();
        }
    }

    void _doSubscribe(std::size_t id, const std::string& channel)
    {
        {
            std::lock_guard lock(m_tableMutex);
            if (m_subscribers.count(id) == 0) {
                return; // unsubscribed or disconnected before it was sent
            }
        }
        if (m_state != State::Connecting && m_state != State::Connected) {
            _callConfirm(id, RedisValue::error(error_code(boost::asio::error::not_connected).message()), true);
            return;
        }
        Channel& state = m_channels[channel];
        state.live.insert(id);
        state.awaiting.push_back(id);
        _send(Pending{true, channel, 0}, "SUBSCRIBE");
    }

    void _doUnsubscribe(std::size_t id, const std::string& channel, std::size_t completionKey)
    {
        auto it = m_channels.find(channel);
        if (it == m_channels.end() || it->second.live.erase(id) == 0) {
            _completeLocally(channel, completionKey);
            return;
        }
        it->second.confirmed.erase(id);
        if (!it->second.live.empty()) {
            _completeLocally(channel, completionKey);
            return;
        }
        // The last handle of the channel: the server stops sending it. The
        // command queues behind any SUBSCRIBE of this channel still
        // unanswered, so the server handles them in that order.
        ++it->second.unsubscribing;
        _send(Pending{false, channel, completionKey}, "UNSUBSCRIBE");
    }

    void _send(Pending pending, const char* command)
    {
        appendCommand(m_queued, command, pending.channel);
        m_pending.push_back(std::move(pending));
        _startWrite();
    }

    void _completeLocally(const std::string& channel, std::size_t completionKey)
    {
        if (completionKey == 0) {
            return;
        }
        std::int64_t listened = 0;
        for (const auto& [name, state] : m_channels) {
            listened += state.live.empty() ? 0 : 1;
        }
        const RedisValue reply(std::vector<RedisValue>{RedisValue(std::string("unsubscribe")),
                                                       RedisValue(channel), RedisValue(listened)});
        _callCompletion(completionKey, reply);
    }

    void _startWrite()
    {
        if (m_state != State::Connected || m_writeInFlight || m_queued.empty()) {
            return;
        }
        m_writing.swap(m_queued);
        m_queued.clear();
        m_writeInFlight = true;
        boost::asio::async_write(m_socket, boost::asio::buffer(m_writing),
                                 [self = shared_from_this(), serial = m_serial](const error_code& ec, std::size_t) {
                                     self->_onWrite(ec, serial);
                                     self->_rethrowHandlerFailure();
                                 });
    }

    void _onWrite(const error_code& ec, std::uint64_t serial)
    {
        m_writeInFlight = false;
        m_writing.clear();
        if (serial == m_serial && ec) {
            _fail(ec);
            return;
        }
        _startWrite();
    }

    void _startRead()
    {
        m_socket.async_read_some(boost::asio::buffer(m_readBuffer),
                                 [self = shared_from_this(), serial = m_serial](const error_code& ec, std::size_t n) {
                                     self->_onRead(ec, n, serial);
                                     self->_rethrowHandlerFailure();
                                 });
    }

    void _onRead(const error_code& ec, std::size_t n, std::uint64_t serial)
    {
        if (serial != m_serial || m_state != State::Connected) {
            return;
        }
        if (ec) {
            _fail(ec);
            return;
        }
        m_reader.feed(m_readBuffer.data(), n);
        for (;;) {
            RedisValue reply;
            const auto result = m_reader.next(reply);
            if (result == ReplyReader::Result::Incomplete) {
                break;
            }
            if (result == ReplyReader::Result::Error || !_dispatch(reply)) {
                _fail(makeErrorCode(ClientError::protocol));
                return;
            }
        }
        _startRead();
    }

    /// False when the reply does not fit what the server owes.
    bool _dispatch(const RedisValue& reply)
    {
        if (reply.isError()) {
            return _onErrorReply(reply);
        }
        const auto& parts = reply.toArray();
        if (parts.size() != 3 || !parts[0].isString() || !parts[1].isString()) {
            return false;
        }
        const std::string kind = parts[0].toString();
        const std::string channel = parts[1].toString();
        if (kind == "message") {
            _deliver(channel, parts[2].toString());
            return true;
        }
        if (kind == "subscribe") {
            return _onSubscribed(channel, reply);
        }
        if (kind == "unsubscribe") {
            return _onUnsubscribed(channel, reply);
        }
        return false;
    }

    void _deliver(const std::string& channel, const std::string& message)
    {
        const auto it = m_channels.find(channel);
        if (it == m_channels.end()) {
            return; // after the last unsubscribe, before its confirmation
        }
        // Handlers cannot change m_channels from here (public calls post),
        // so the set can be walked while they run.
        for (const std::size_t id : it->second.confirmed) {
            std::lock_guard call(m_callMutex);
            std::shared_ptr<const Subscriber> subscriber;
            {
                std::lock_guard lock(m_tableMutex);
                const auto found = m_subscribers.find(id);
                if (found == m_subscribers.end() || !found->second->onMessage) {
                    continue;
                }
                subscriber = found->second;
            }
            _callSafely([&] { subscriber->onMessage(message); });
        }
    }

    bool _onSubscribed(const std::string& channel, const RedisValue& reply)
    {
        const auto it = m_channels.find(channel);
        if (m_pending.empty() || !m_pending.front().subscribe || m_pending.front().channel != channel ||
            it == m_channels.end() || it->second.awaiting.empty()) {
            return false;
        }
        m_pending.pop_front();
        const std::size_t id = it->second.awaiting.front();
        it->second.awaiting.pop_front();
        const bool live = it->second.live.count(id) != 0;
        if (live) {
            it->second.confirmed.insert(id);
        }
        _prune(it);
        if (live) {
            _callConfirm(id, reply, false);
        }
        return true;
    }

    bool _onUnsubscribed(const std::string& channel, const RedisValue& reply)
    {
        const auto it = m_channels.find(channel);
        if (m_pending.empty() || m_pending.front().subscribe || m_pending.front().channel != channel ||
            it == m_channels.end() || it->second.unsubscribing == 0) {
            return false;
        }
        const std::size_t completionKey = m_pending.front().completion;
        m_pending.pop_front();
        --it->second.unsubscribing;
        _prune(it);
        _callCompletion(completionKey, reply);
        return true;
    }

    bool _onErrorReply(const RedisValue& reply)
    {
        if (m_pending.empty()) {
            return false;
        }
        const Pending pending = std::move(m_pending.front());
        m_pending.pop_front();
        const auto it = m_channels.find(pending.channel);
        if (it == m_channels.end()) {
            return false;
        }
        if (!pending.subscribe) {
            if (it->second.unsubscribing == 0) {
                return false;
            }
            --it->second.unsubscribing;
            _prune(it);
            _callCompletion(pending.completion, reply);
            return true;
        }
        if (it->second.awaiting.empty()) {
            return false;
        }
        // Refused (an ACL, for instance): this handle never listened.
        const std::size_t id = it->second.awaiting.front();
        it->second.awaiting.pop_front();
        const bool live = it->second.live.erase(id) != 0;
        _prune(it);
        if (live) {
            _callConfirm(id, reply, true);
        }
        return true;
    }

    void _prune(std::map<std::string, Channel>::iterator it)
    {
        if (it->second.live.empty() && it->second.awaiting.empty() && it->second.unsubscribing == 0) {
            m_channels.erase(it);
        }
    }

    void _fail(const error_code& ec)
    {
        if (m_state != State::Connecting && m_state != State::Connected) {
            return;
        }
        _teardown();
        std::lock_guard call(m_callMutex);
        std::shared_ptr<const ErrorHandler> handler;
        {
            std::lock_guard lock(m_tableMutex);
            if (m_generation != m_activeGeneration || !m_errorHandler || !*m_errorHandler) {
                return;
            }
            handler = m_errorHandler;
        }
        _callSafely([&] { (*handler)(ec.message()); });
    }

    /// Ends the connection: every subscription and owed reply goes, and so
    /// do the handlers waiting on them, without a call.
    void _teardown()
    {
        error_code ignored;
        m_socket.close(ignored);
        m_state = State::Closed;
        ++m_serial;
        m_connectHandler = nullptr;
        m_queued.clear(); // m_writing may still be in the kernel's hands until its completion
        std::lock_guard lock(m_tableMutex);
        m_connected = false;
        for (const auto& [name, state] : m_channels) {
            for (const std::size_t id : state.live) {
                m_subscribers.erase(id);
            }
        }
        for (const auto& pending : m_pending) {
            m_completions.erase(pending.completion);
        }
        m_channels.clear();
        m_pending.clear();
    }

    // ---- handler calls, on m_strand ----

    void _callConnect(const ConnectHandler& handler, const error_code& ec)
    {
        std::lock_guard call(m_callMutex);
        {
            std::lock_guard lock(m_tableMutex);
            if (!handler || m_generation != m_activeGeneration) {
                return;
            }
        }
        _callSafely([&] { handler(ec); });
    }

    void _callConfirm(std::size_t id, const RedisValue& reply, bool last)
    {
        std::lock_guard call(m_callMutex);
        std::shared_ptr<const Subscriber> subscriber;
        {
            std::lock_guard lock(m_tableMutex);
            const auto found = m_subscribers.find(id);
            if (found == m_subscribers.end()) {
                return;
            }
            subscriber = found->second;
            if (last) {
                m_subscribers.erase(found);
            }
        }
        if (subscriber->onConfirm) {
            _callSafely([&] { subscriber->onConfirm(reply); });
        }
    }

    void _callCompletion(std::size_t key, const RedisValue& reply)
    {
        std::lock_guard call(m_callMutex);
        std::shared_ptr<const UnsubscribeHandler> completion;
        {
            std::lock_guard lock(m_tableMutex);
            const auto found = m_completions.find(key);
            if (found == m_completions.end()) {
                return;
            }
            completion = found->second;
            m_completions.erase(found);
        }
        _callSafely([&] { (*completion)(reply); });
    }

    /// A throwing handler must not leave the client half way through a
    /// batch of replies: the first exception is kept and rethrown once the
    /// strand's current job is done.
    template <typename Call>
    void _callSafely(Call&& call)
    {
        try {
            call();
        } catch (...) {
            if (!m_handlerFailure) {
                m_handlerFailure = std::current_exception();
            }
        }
    }

    void _rethrowHandlerFailure()
    {
        if (m_handlerFailure) {
            std::rethrow_exception(std::exchange(m_handlerFailure, nullptr));
        }
    }

    // Protocol side (m_strand only).
    boost::asio::strand<boost::asio::io_context::executor_type> m_strand;
    tcp::socket m_socket;
    State m_state = State::Idle;
    std::uint64_t m_activeGeneration = 0; // generation the connection was made in
    std::uint64_t m_serial = 0;           // tells completions of an earlier socket from current ones
    ReplyReader m_reader;
    std::array<char, 16 * 1024> m_readBuffer{};
    std::string m_queued;  // commands not yet handed to the socket
    std::string m_writing; // the bytes of the write in flight
    bool m_writeInFlight = false;
    std::deque<Pending> m_pending;
    std::map<std::string, Channel> m_channels;
    ConnectHandler m_connectHandler;
    std::exception_ptr m_handlerFailure;

    // Handler side: the tables below are guarded by m_tableMutex.
    std::recursive_mutex m_callMutex; // held while a handler runs
    std::mutex m_tableMutex;
    std::uint64_t m_generation = 0; // bumped by disconnect(): older handlers are dead
    std::map<std::size_t, std::shared_ptr<const Subscriber>> m_subscribers;
    std::map<std::size_t, std::shared_ptr<const UnsubscribeHandler>> m_completions;
    std::shared_ptr<const ErrorHandler> m_errorHandler;
    std::size_t m_nextCompletion = 1;

    std::atomic<std::size_t> m_nextId{1};
    std::atomic<bool> m_connected{false};
};

RedisAsyncClient::RedisAsyncClient(boost::asio::io_context& io) : m_impl(std::make_shared<Impl>(io)) {}

RedisAsyncClient::~RedisAsyncClient()
{
    m_impl->shutdown();
}

void RedisAsyncClient::connect(const Endpoint& endpoint, ConnectHandler handler)
{
    m_impl->connect(endpoint, std::move(handler));
}

RedisAsyncClient::Handle RedisAsyncClient::subscribe(const std::string& channel, MessageHandler msgHandler,
                                                     ConfirmHandler confirmHandler)
{
    return m_impl->subscribe(channel, std::move(msgHandler), std::move(confirmHandler));
}

void RedisAsyncClient::unsubscribe(const Handle& handle, UnsubscribeHandler completion)
{
    m_impl->unsubscribe(handle, std::move(completion));
}

void RedisAsyncClient::clearMsgHandlers()
{
    m_impl->clearMsgHandlers();
}

void RedisAsyncClient::installErrorHandler(ErrorHandler handler)
{
    m_impl->installErrorHandler(std::move(handler));
}

bool RedisAsyncClient::isConnected() const
{
    return m_impl->isConnected();
}

void RedisAsyncClient::disconnect()
{
    m_impl->disconnect();
}

} // namespace redisclient

/*
 * Keeps two connections to one Redis server: a synchronous one for commands and an asynchronous
 * one for subscriptions, with an optional heartbeat that sends PING on the first.
 * ClientWrapperImpl owns them and guards them with m_mutex; connect builds both or neither, and
 * disconnect takes them out under the lock but closes them outside it. ClientWrapper sits in front
 * and passes connection errors to an exchangeable handler, while refused commands go to the caller
 * as exceptions. Commands, subscriptions and unsubscriptions are refused until connect has
 * succeeded.
 */
#include "detail/redis/ClientWrapper.h"

#include <future>

#include <boost/system/system_error.hpp>

#include "redisclient/RedisAsyncClient.h"
#include "redisclient/RedisSyncClient.h"
#include "tarvel/commframework/Exceptions.h"
#include "tarvel/system/Log.h"

#include "detail/redis/EndpointCreator.h"
#include "detail/redis/Heartbeat.h"
#include "LatencySteps.h"

namespace tarvel::commframework::redis {

namespace {

constexpr const char* kTag = "libTarvelCommFramework";
// Bounds the synchronous connection only; the asynchronous one is waited for with the
// communication timeout.
constexpr std::chrono::seconds kConnectTimeout{2};
constexpr std::chrono::milliseconds kUnsubscribeTimeout{100};
constexpr std::chrono::milliseconds kHeartbeatPeriod{1000};

// Used for error texts: "a", "1" and "XX" give "a 1 XX". Nothing is quoted, so an argument with
// spaces cannot be told from several.
std::string join(const std::deque<std::string>& arguments)
{
    std::string text;
    for (const auto& argument : arguments) {
        if (!text.empty()) {
            text += ' ';
        }
        text += argument;
    }
    return text;
}

std::string notConnectedText(const std::string& command, const std::deque<std::string>& arguments,
                             const std::string& reason)
{
    return "Execution command '" + command + "' with parameter '" + join(arguments) + "': failed because " + reason;
}

/// One operation failed (a write, a read, a call's time-out, an
/// unsubscription); unlike a plain CommunicationException it says nothing
/// about the connection as a whole.
bool isOperationFailure(const CommunicationException& e)
{
    return dynamic_cast<const SetException*>(&e) != nullptr || dynamic_cast<const GetException*>(&e) != nullptr ||
           dynamic_cast<const TimeoutException*>(&e) != nullptr ||
           dynamic_cast<const UnsubscribeException*>(&e) != nullptr;
}

/// An endpoint creator that asks the wrapper's options for interface
/// indices.
class OptionsEndpointCreator : public EndpointCreator
{
public:
    explicit OptionsEndpointCreator(const ClientWrapperOptions& options) : m_options(options) {}

    unsigned resolveInterfaceIndex(const std::string& name) override
    {
        // A function in the options replaces the system lookup; without one the base class
        // resolves the name.
        return m_options.interfaceIndex ? m_options.interfaceIndex(name) : EndpointCreator::resolveInterfaceIndex(name);
    }

private:
    // A reference, so the creator must not outlive the options. In connect it is a local object
    // and the options belong to the wrapper.
    const ClientWrapperOptions& m_options;
};

/// All wrappers of a process share the transport's I/O service; its one
/// worker is started by whichever connects first.
std::mutex g_workerStartMutex;

} // namespace

// ---------------------------------------------------------------- impl

ClientWrapperImpl::ClientWrapperImpl(tarvel::system::IOService& io, std::string host, unsigned port,
                                     ClientWrapperOptions options,
                                     std::function<void(const std::string&)> reportError)
    : m_io(io),
      m_options(std::move(options)),
      m_reportError(std::move(reportError)),
      m_host(std::move(host)),
      m_port(port)
{
    setCommunicationTimeout(std::chrono::milliseconds(200));
}

ClientWrapperImpl::~ClientWrapperImpl()
{
    disconnect();
}

void ClientWrapperImpl::setCommunicationTimeout(std::chrono::milliseconds timeout)
{
    // A live synchronous connection takes the new limit at once. The stored value serves the next
    // connect and the wait for a subscription's confirmation.
    std::lock_guard lock(m_mutex);
    m_communicationTimeout = timeout;
    if (m_syncClient) {
        m_syncClient->setCommandTimeout(timeout);
    }
}

std::pair<bool, std::string> ClientWrapperImpl::connect()
{
    // The old connections go first, outside the lock (see m_mutex).
    disconnect();

    // Held for the whole attempt. disconnect has cleared m_connected, so a command sent meanwhile
    // fails at once instead of waiting for this lock.
    std::lock_guard lock(m_mutex);
    boost::asio::ip::tcp::endpoint endpoint;
    // Failures in here are returned as text, not thrown, so that the caller can pass them to its
    // error handler.
    try {
        OptionsEndpointCreator creator(m_options);
        endpoint = creator.createEndpoint(m_host, m_port);
    } catch (const std::exception&) {
        return {false, "connection to DB failed: invalid endpoint " + m_host};
    }

    m_syncClient = std::make_unique<redisclient::RedisSyncClient>(m_io.native());
    {
        // Makes the check and the start one step: two wrappers connecting at the same time could
        // otherwise both see no worker and start two. The worker must run before the asynchronous
        // connect below, whose handler it calls.
        std::lock_guard workerLock(g_workerStartMutex);
        if (m_io.numWorker() == 0) {
            m_io.startWorker(1);
        }
    }
    m_syncClient->setConnectTimeout(kConnectTimeout);
    boost::system::error_code ec;
    if (!m_syncClient->connect(endpoint, ec)) {
        // Dropped again so that a failed attempt leaves neither connection behind.
        m_syncClient.reset();
        return {false, "connection to DB failed: sync connection: " + ec.message()};
    }

    m_asyncClient = std::make_unique<redisclient::RedisAsyncClient>(m_io.native());
    // Shared with the handler, which may run after the wait below has timed out and this function
    // has returned.
    auto outcome = std::make_shared<std::promise<std::string>>();
    auto future = outcome->get_future();
    m_asyncClient->connect(endpoint, [outcome](const boost::system::error_code& connectError) {
        outcome->set_value(connectError ? connectError.message() : "OK");
    });
    std::string failure;
    // The wait happens with m_mutex held, so the connect handler must never take that mutex; it
    // only fills the promise. With the initial setting the wait lasts at most 200 ms.
    if (future.wait_for(m_communicationTimeout) != std::future_status::ready) {
        failure = "connection to DB failed: async connection: timeout";
    } else if (const std::string text = future.get(); text != "OK") {
        failure = "connection to DB failed: async connection: " + text;
    }
    if (!failure.empty()) {
        TARVEL_LOG(warning, kTag, failure);
        // Destroyed under the lock: nothing of it has run a handler that
        // could wait for the lock.
        m_asyncClient.reset();
        m_syncClient.reset();
        return {false, failure};
    }

    // The limit for commands is set only now, after the longer connect timeout has done its work.
    m_syncClient->setCommandTimeout(m_communicationTimeout);
    // Installed only when both connections stand, so that a failed attempt is reported once,
    // through the return value.
    auto report = m_reportError;
    m_syncClient->installErrorHandler(report);
    m_asyncClient->installErrorHandler(report);
    if (m_options.withHeartbeat) {
        _startHeartbeat();
    }
    // Set last: it is what lets commands and subscriptions through.
    m_connected = true;
    return {true, {}};
}

void ClientWrapperImpl::_startHeartbeat()
{
    // Runs under m_mutex, which the check takes on the heartbeat's thread:
    // the functions go in with the construction, never through a setter.
    m_heartbeat = std::make_unique<Heartbeat>(
        kHeartbeatPeriod,
        [this] {
            try {
                // Any reply will do, even an error, since it proves that the server answered. The
                // call goes to this class and not through ClientWrapper, so a failed connection
                // ends up as false here and is reported once by the function below.
                sendSetCommand("PING", {}, [](redisclient::RedisValue&) { return true; });
                return true;
            } catch (const std::exception&) {
                return false;
            }
        },
        [report = m_reportError] { report("Connection lost"); });
    m_heartbeat->start();
}

template <typename ExceptionType>
redisclient::RedisValue ClientWrapperImpl::_sendCommand(const std::string& command,
                                                       const std::deque<std::string>& arguments,
                                                       const CheckResultCallback& check, bool readPath)
{
    // Tested without the lock first, so that a command on a closed connection fails at once even
    // while another thread holds m_mutex.
    if (!m_connected) {
        const std::string text = notConnectedText(command, arguments, "Client is not connected");
        TARVEL_LOG(debug, kTag, text);
        TARVEL_THROW(ExceptionType, text);
    }
    std::deque<redisclient::RedisBuffer> buffers(arguments.begin(), arguments.end());
    std::lock_guard lock(m_mutex);
    // Tested again under the lock, because disconnect may have taken the client away since the
    // first look.
    if (!m_syncClient || !m_connected) {
        TARVEL_THROW(ExceptionType, "redis sync client unavailable");
    }
    // The lock is held until the reply is in, so commands from several threads run one after the
    // other. A boost::system::system_error is not caught here; it goes up to ClientWrapper, which
    // reports it to the error handler.
    redisclient::RedisValue reply = m_syncClient->command(command, std::move(buffers));
    if (check(reply)) {
        return reply;
    }
    // The two texts differ because a refused read is often just a key that nobody has written yet,
    // while a refused write is an error.
    const std::string text =
        readPath ? "Execution command '" + command + "' with parameter '" + join(arguments) + "': failed with result '" +
                       reply.inspect() + "'. This may be expected behavior for accessing not yet published data."
                 : "Error while execution command '" + command + "' with parameter '" + join(arguments) + "': '" +
                       reply.inspect() + "'";
    TARVEL_LOG(debug, kTag, text);
    TARVEL_THROW(ExceptionType, text);
}

redisclient::RedisValue ClientWrapperImpl::sendSetCommand(const std::string& command,
                                                          const std::deque<std::string>& arguments,
                                                          const CheckResultCallback& check)
{
    return _sendCommand<SetException>(command, arguments, check, false);
}

redisclient::RedisValue ClientWrapperImpl::sendGetCommand(const std::string& command,
                                                          const std::deque<std::string>& arguments,
                                                          const CheckResultCallback& check)
{
    return _sendCommand<GetException>(command, arguments, check, true);
}

ClientWrapperImpl::SubscribeResult ClientWrapperImpl::subscribeChanged(const std::string& channel,
                                                                       IClientWrapper::MessageCallback callback)
{
    static const std::string unavailable = "redis async client unavailable for subscription";
    if (!m_connected) {
        return {{}, unavailable};
    }
    // Shared, because the confirmation may arrive after the wait below has given up.
    auto confirmation = std::make_shared<std::promise<std::string>>();
    auto future = confirmation->get_future();
    redisclient::RedisAsyncClient::Handle handle;
    std::chrono::milliseconds timeout;
    {
        std::lock_guard lock(m_mutex);
        if (!m_asyncClient || !m_connected) {
            return {{}, unavailable};
        }
        // Copied under the lock so that the wait further down needs no lock; commands and other
        // callers go on while the confirmation is pending.
        timeout = m_communicationTimeout;
        handle = m_asyncClient->subscribe(
            channel,
            [callback = std::move(callback)](const std::string& message) {
                detail::passStep(detail::Step::MessageArrived);
                // The callback runs inside the library's message handler. An ordinary failure of
                // one subscriber is logged and ends here, so that later messages still arrive.
                try {
                    callback(message);
                } catch (const CommunicationException& e) {
                    if (!isOperationFailure(e)) {
                        // A connection that failed for good (the local
                        // server's): the I/O thread's protection must end
                        // the process.
                        throw;
                    }
                    TARVEL_LOG(warning, kTag, "Got uncaughttarvel::system::Exception: " << tarvel::system::exceptionInspect(e));
                } catch (const tarvel::system::Exception& e) {
                    TARVEL_LOG(warning, kTag, "Got uncaughttarvel::system::Exception: " << tarvel::system::exceptionInspect(e));
                } catch (const std::exception& e) {
                    TARVEL_LOG(warning, kTag, "Got uncaught std::exception: " << e.what());
                }
            },
            [confirmation, channel](const redisclient::RedisValue& reply) {
                // An empty string stands for success, anything else is the error text returned to
                // the caller.
                confirmation->set_value(reply.isError()
                                            ? "Subscribing to channel '" + channel + "' failed: '" + reply.toString() + "'"
                                            : std::string());
            });
    }
    const SubscriptionHandle libraryHandle(static_cast<unsigned>(handle.id), handle.channel);
    if (future.wait_for(timeout) != std::future_status::ready) {
        // The request stands: a late confirmation still delivers its
        // messages, so the caller must be able to end it.
        return {libraryHandle, "Timeout on subscribe"};
    }
    // The server refused the channel, so unlike after a timeout there is nothing to end and the
    // handle stays empty.
    if (std::string failure = future.get(); !failure.empty()) {
        return {{}, std::move(failure)};
    }
    return {libraryHandle, {}};
}

void ClientWrapperImpl::unsubscribe(const SubscriptionHandle& handle)
{
    // The second pair of parentheses calls the returned function, so this sends the request and
    // waits for it in one go.
    startUnsubscribe(handle, {})();
}

std::function<void()> ClientWrapperImpl::startUnsubscribe(const SubscriptionHandle& handle,
                                                          std::function<void()> confirmed)
{
    static const std::string unavailable = "redis async client unavailable for unsubscription";
    if (!m_connected) {
        TARVEL_THROW(UnsubscribeException, unavailable);
    }
    auto completion = std::make_shared<std::promise<bool>>();
    auto future = completion->get_future();
    // Counted from the sending, not from the wait. A caller that starts five unsubscriptions
    // together and then waits for each spends about 100 ms in the worst case, not 500.
    const auto deadline = std::chrono::steady_clock::now() + kUnsubscribeTimeout;
    {
        std::lock_guard lock(m_mutex);
        if (!m_asyncClient || !m_connected) {
            TARVEL_THROW(UnsubscribeException, unavailable);
        }
        m_asyncClient->unsubscribe({handle.id(), handle.key()},
                                   [completion, confirmed = std::move(confirmed)](const redisclient::RedisValue& reply) {
                                       const bool ended = !reply.isError();
                                       // The waiter is released before confirmed runs, so a slow
                                       // confirmed does not use up its time. A confirmation after
                                       // the deadline still calls confirmed, although the waiter
                                       // has thrown by then.
                                       completion->set_value(ended);
                                       if (ended && confirmed) {
                                           confirmed();
                                       }
                                   });
    }
    // std::function needs a copyable target and a future is not, hence the shared pointer. The
    // returned function may be called only once, because get() uses up the future.
    return [future = std::make_shared<std::future<bool>>(std::move(future)), deadline, channel = handle.key()] {
        if (future->wait_until(deadline) != std::future_status::ready || !future->get()) {
            TARVEL_THROW(UnsubscribeException, "Unsubscribing to channel '" + channel + "' failed");
        }
    };
}

void ClientWrapperImpl::withdraw(const SubscriptionHandle& handle)
{
    // Sends the request without waiting for an answer, and does nothing when there is no
    // connection, so it suits clean-up after another error.
    std::lock_guard lock(m_mutex);
    if (m_asyncClient) {
        m_asyncClient->unsubscribe({handle.id(), handle.key()});
    }
}

void ClientWrapperImpl::clearMsgHandlers()
{
    std::lock_guard lock(m_mutex);
    if (m_asyncClient) {
        m_asyncClient->clearMsgHandlers();
    }
}

void ClientWrapperImpl::disconnect()
{
    // Locals take over the three objects so that they are ended without m_mutex. A second call
    // finds only empty pointers and does nothing, which lets connect and the destructor call this
    // in any state.
    std::unique_ptr<Heartbeat> heartbeat;
    std::unique_ptr<redisclient::RedisAsyncClient> asyncClient;
    std::unique_ptr<redisclient::RedisSyncClient> syncClient;
    {
        std::lock_guard lock(m_mutex);
        heartbeat = std::move(m_heartbeat);
    }
    // Its check may be waiting for m_mutex: joined before taking it again.
    heartbeat.reset();
    {
        std::lock_guard lock(m_mutex);
        m_connected = false;
        asyncClient = std::move(m_asyncClient);
        syncClient = std::move(m_syncClient);
        if (asyncClient) {
            // From here on the connections close on purpose, so their errors must no longer reach
            // the error handler as a lost connection.
            asyncClient->installErrorHandler([](const std::string&) {});
        }
        if (syncClient) {
            syncClient->installErrorHandler([](const std::string&) {});
        }
    }
    // Closing the asynchronous connection waits for a handler running on
    // the I/O thread, which may itself be waiting for m_mutex.
    if (asyncClient) {
        asyncClient->disconnect();
    }
    if (syncClient) {
        syncClient->disconnect();
    }
}

bool ClientWrapperImpl::available()
{
    std::lock_guard lock(m_mutex);
    // Speaks for the subscription connection only. The lock makes the call wait while connect is
    // under way.
    return m_asyncClient && m_asyncClient->isConnected();
}

void ClientWrapperImpl::updateConnectionDetails(const std::string& host)
{
    std::lock_guard lock(m_mutex);
    // Only stored: an open connection stays where it is, and the next connect uses the new host.
    m_host = host;
}

void ClientWrapperImpl::forceNotConnected()
{
    // Leaves both connections open and only makes new commands, subscriptions and unsubscriptions
    // fail, until a successful connect sets the flag again.
    m_connected = false;
}

// ---------------------------------------------------------------- wrapper

ClientWrapper::ClientWrapper(tarvel::system::IOService& io, std::string host, unsigned port,
                             ClientWrapperOptions options)
    : m_errorHandler([](const std::string& text) { TARVEL_THROW(CommunicationException, text); }),
      m_impl(std::make_unique<ClientWrapperImpl>(io, std::move(host), port, std::move(options),
                                                 [this](const std::string& text) { on_error(text); }))
{
}

ClientWrapper::~ClientWrapper()
{
    // The connections' threads report through on_error until they are gone.
    m_impl.reset();
}

// An empty text means no error, so callers may pass a result on unchecked. The handler set by the
// constructor throws CommunicationException; code that calls this must therefore expect it not to
// return.
void ClientWrapper::on_error(const std::string& text) const
{
    if (text.empty()) {
        return;
    }
    ErrorHandler handler;
    {
        std::lock_guard lock(m_handlerMutex);
        // Copied so that the handler runs without the lock and may itself install another handler.
        handler = m_errorHandler;
    }
    if (handler) {
        handler(text);
    }
}

void ClientWrapper::installRedisErrorHandler(ErrorHandler handler)
{
    std::lock_guard lock(m_handlerMutex);
    m_errorHandler = std::move(handler);
}

void ClientWrapper::setCommunicationTimeout(std::chrono::milliseconds timeout)
{
    m_impl->setCommunicationTimeout(timeout);
}

bool ClientWrapper::connect()
{
    auto [connected, failure] = m_impl->connect();
    // Does nothing after a success, when failure is empty. A handler that throws replaces the
    // return value, so false is seen only with one that returns.
    on_error(failure);
    return connected;
}

redisclient::RedisValue ClientWrapper::sendSetCommand(const std::string& command, std::deque<std::string> arguments,
                                                      CheckResultCallback check)
{
    // Only a connection error is caught here. The SetException of a refused command passes
    // straight to the caller and never touches the error handler.
    try {
        return m_impl->sendSetCommand(command, arguments, check);
    } catch (const boost::system::system_error& e) {
        on_error(e.what());
        // The command failed, whatever the handler made of the connection.
        TARVEL_THROW(SetException, notConnectedText(command, arguments, e.what()));
    }
}

redisclient::RedisValue ClientWrapper::sendGetCommand(const std::string& command, std::deque<std::string> arguments,
                                                      CheckResultCallback check)
{
    try {
        return m_impl->sendGetCommand(command, arguments, check);
    } catch (const boost::system::system_error& e) {
        on_error(e.what());
        TARVEL_THROW(GetException, notConnectedText(command, arguments, e.what()));
    }
}

void ClientWrapper::unsubscribe(const SubscriptionHandle& handle)
{
    try {
        // An UnsubscribeException, for a refused or unconfirmed request, is not caught and reaches
        // the caller; only connection errors go to the handler.
        m_impl->unsubscribe(handle);
    } catch (const boost::system::system_error& e) {
        on_error(e.what());
    }
}

std::function<void()> ClientWrapper::startUnsubscribe(const SubscriptionHandle& handle, std::function<void()> confirmed)
{
    std::function<void()> wait;
    try {
        wait = m_impl->startUnsubscribe(handle, std::move(confirmed));
    } catch (const boost::system::system_error& e) {
        on_error(e.what());
        // The request failed with the connection, so there is nothing to wait for. The caller
        // still gets a function it can call.
        return [] {};
    }
    return wait;
}

SubscriptionHandle ClientWrapper::subscribeChanged(const std::string& channel, MessageCallback callback)
{
    ClientWrapperImpl::SubscribeResult result;
    try {
        result = m_impl->subscribeChanged(channel, std::move(callback));
    } catch (const boost::system::system_error& e) {
        on_error(e.what());
        // Reached only when the handler has returned normally; the empty handle tells the caller
        // that no subscription exists.
        return {};
    }
    if (!result.error.empty()) {
        try {
            on_error(result.error);
        } catch (...) {
            // The subscriber never gets a handle: a late confirmation must
            // not start a subscription nobody can end.
            if (result.handle.id() != 0) {
                // Needed after a timeout, where the request is still open at the server. The
                // handler's exception goes on to the caller afterwards.
                m_impl->withdraw(result.handle);
            }
            throw;
        }
    }
    // With a handler that returns, a timed-out subscription still yields its handle, so the caller
    // can end it later.
    return result.handle;
}

void ClientWrapper::clearMsgHandlers()
{
    m_impl->clearMsgHandlers();
}

void ClientWrapper::disconnect()
{
    m_impl->disconnect();
}

bool ClientWrapper::available()
{
    return m_impl->available();
}

void ClientWrapper::updateConnectionDetails(const std::string& host)
{
    m_impl->updateConnectionDetails(host);
}

void ClientWrapper::forceNotConnected()
{
    m_impl->forceNotConnected();
}

std::unique_ptr<IClientWrapper> createClientWrapper(tarvel::system::IOService& io, std::string host, unsigned port,
                                                    ClientWrapperOptions options)
{
    return std::make_unique<ClientWrapper>(io, std::move(host), port, std::move(options));
}

} // namespace tarvel::commframework::redis

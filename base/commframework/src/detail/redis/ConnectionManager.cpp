#include "detail/redis/ConnectionManager.h"

#include <boost/asio/error.hpp>

#include "tarvel/commframework/Exceptions.h"
#include "tarvel/system/Log.h"
#include "tarvel/system/ProtectedRun.h"

namespace tarvel::commframework::redis {

namespace {

constexpr const char* kTag = "libTarvelCommFramework";

/// The server answered a subscription with an error: the connection
/// itself is fine, reconnecting would not help.
bool isRefusedSubscription(const std::string& text)
{
    return text.starts_with("Subscribing to channel '");
}

} // namespace

ErrorKind evaluateErrorMsg(const std::string& text)
{
    if (text == "End of file" || text == "Connection lost") {
        return ErrorKind::lostConnection;
    }
    if (text.starts_with("connection to DB failed")) {
        return ErrorKind::connectFailed;
    }
    if (text == "Timeout on subscribe") {
        return ErrorKind::subscribeTimeout;
    }
    if (text == "redis async client unavailable for subscription") {
        return ErrorKind::subscribeUnavailable;
    }
    return ErrorKind::otherError;
}

void ErrorForwarder::onError(const std::string& text)
{
    TARVEL_THROW(CommunicationException, text);
}

void ErrorForwarder::shutdown()
{
}

Reconnector::Reconnector(IClientWrapper& wrapper, std::chrono::milliseconds delay)
    : m_wrapper(wrapper),
      m_delay(delay),
      m_lifeline(std::make_shared<Lifeline>()),
      m_service(1, tarvel::system::protectedRun),
      m_strand(m_service),
      m_timer(m_service.native())
{
    m_lifeline->self = this;
    m_wrapper.installRedisErrorHandler([lifeline = m_lifeline](const std::string& text) {
        std::lock_guard lock(lifeline->mutex);
        if (lifeline->self != nullptr) {
            lifeline->self->onError(text);
        }
    });
}

Reconnector::~Reconnector()
{
    shutdown();
}

void Reconnector::onError(const std::string& text)
{
    TARVEL_LOG(debug, kTag, "Reconnector: Handle Error: " << text);
    switch (evaluateErrorMsg(text)) {
    case ErrorKind::lostConnection:
    case ErrorKind::connectFailed:
        triggerReconnect();
        return;
    case ErrorKind::subscribeTimeout:
    case ErrorKind::subscribeUnavailable:
        // The subscription stays in the handler's table and is made again
        // by the next replay.
        return;
    case ErrorKind::otherError:
        break;
    }
    if (isRefusedSubscription(text)) {
        TARVEL_THROW(CommunicationException, text);
    }
    // Everything else comes from the network library: a reset, a broken
    // pipe, a command that timed out. Thrown here it would end the I/O
    // thread and with it the process; a peer must not be able to do that.
    TARVEL_LOG(warning, kTag, "Reconnector: connection failed: " << text);
    triggerReconnect();
}

void Reconnector::shutdown()
{
    {
        std::lock_guard lock(m_lifeline->mutex);
        m_lifeline->self = nullptr;
    }
    m_wrapper.installRedisErrorHandler([](const std::string&) {});
    {
        std::lock_guard lock(m_timerMutex);
        m_stopped = true;
        if (m_waitPending) {
            m_timer.cancel();
            m_waitPending = false;
        }
    }
    // Joins an attempt under way; queued emissions are dropped.
    m_service.resetWork();
    m_service.stop();
}

void Reconnector::triggerReconnect()
{
    TARVEL_LOG(debug, kTag, "Reconnector: trigger reconnect");
    m_wrapper.forceNotConnected();
    std::lock_guard lock(m_timerMutex);
    if (m_stopped) {
        return;
    }
    m_strand.post([this] { connectionLost(); });
    if (m_waitPending) {
        m_timer.cancel();
    }
    m_timer.expires_after(m_delay);
    m_timer.async_wait([this](const boost::system::error_code& ec) { doReconnect(ec); });
    m_waitPending = true;
}

void Reconnector::doReconnect(const boost::system::error_code& ec)
{
    if (ec == boost::asio::error::operation_aborted) {
        return;
    }
    {
        std::lock_guard lock(m_timerMutex);
        if (m_stopped) {
            return;
        }
        m_waitPending = false;
    }
    TARVEL_LOG(debug, kTag, "Reconnector: try to reconnect");
    m_wrapper.disconnect();
    if (m_wrapper.connect()) {
        TARVEL_LOG(debug, kTag, "Reconnector: reconnect ok");
        m_strand.post([this] { reconnected(); });
    }
    // A failed attempt has reported "connection to DB failed ..." through
    // the error handler, which scheduled the next one.
}

std::shared_ptr<IConnectionManager> createConnectionManager(ConnectionManagers kind, IClientWrapper& wrapper)
{
    switch (kind) {
    case ConnectionManagers::errorForwarder:
        return std::make_shared<ErrorForwarder>();
    case ConnectionManagers::reconnector:
        return std::make_shared<Reconnector>(wrapper);
    }
    TARVEL_THROW(tarvel::system::LogicError, "unsupported ConnectionManager type");
}

} // namespace tarvel::commframework::redis

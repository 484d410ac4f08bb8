#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include <boost/asio/steady_timer.hpp>

#include "tarvel/commframework/redis/IClientWrapper.h"
#include "tarvel/system/IOServiceAsio.h"
#include "tarvel/system/Signals.h"

namespace tarvel::commframework::redis {

/// What a client does when its connection reports an error.
enum class ConnectionManagers : int
{
    /// Every error becomes a CommunicationException: the local clients of a
    /// component process, whose service manager restarts it.
    errorForwarder = 0,
    /// Connection errors start a reconnection, retried once a second.
    reconnector = 1,
};

/// The classes of error texts, in the order they are tested.
enum class ErrorKind : int
{
    /// Exactly "End of file" or "Connection lost".
    lostConnection = 0,
    /// Begins with "connection to DB failed".
    connectFailed = 1,
    /// Exactly "Timeout on subscribe".
    subscribeTimeout = 2,
    /// Exactly "redis async client unavailable for subscription".
    subscribeUnavailable = 3,
    otherError = 4,
};

ErrorKind evaluateErrorMsg(const std::string& text);

/// Decides what an error text of a client wrapper leads to.
///
/// Threads: onError may be called on any thread (the wrapper's I/O thread,
/// the heartbeat's, a caller's); the signals are emitted without arguments
/// on the manager's own thread.
class IConnectionManager
{
public:
    virtual ~IConnectionManager() = default;

    /// Emitted when the connection is found lost, before each reconnection
    /// attempt is scheduled.
    tarvel::system::signals::signal<void> connectionLost;
    /// Emitted after a successful reconnection.
    tarvel::system::signals::signal<void> reconnected;

    /// May throw CommunicationException with the text.
    virtual void onError(const std::string& text) = 0;
    /// Afterwards no error reaches the manager and nothing is retried.
    virtual void shutdown() = 0;
};

/// Throws CommunicationException with every text. It never installs
/// itself: the wrapper's initial error handler throws already.
class ErrorForwarder : public IConnectionManager
{
public:
    void onError(const std::string& text) override;
    void shutdown() override;
};

/// Reconnects one second after the last connection error, and again every
/// second while that fails. A peer device's transport-level failure (reset,
/// broken pipe, a command that timed out) counts as a lost connection, so
/// that a peer can never stop this process; only a subscription the server
/// refused is thrown as CommunicationException.
class Reconnector : public IConnectionManager
{
public:
    /// Installs itself as `wrapper`'s error handler; `wrapper` must outlive
    /// it. `delay` is the wait before each attempt.
    explicit Reconnector(IClientWrapper& wrapper, std::chrono::milliseconds delay = std::chrono::seconds(1));
    /// shutdown(); never from the manager's own thread (a signal's slot).
    ~Reconnector() override;

    void onError(const std::string& text) override;
    void shutdown() override;

    /// Makes every command fail at once, tells connectionLost and
    /// (re)starts the wait before the next attempt.
    void triggerReconnect();
    /// One attempt, when the wait was not cancelled.
    void doReconnect(const boost::system::error_code& ec);

private:
    /// Lets the wrapper's error handler reach this object only while it is
    /// not shut down, also from a thread that copied the handler before.
    struct Lifeline
    {
        std::mutex mutex; // guards self; held while an error is handled
        Reconnector* self;
    };

    IClientWrapper& m_wrapper;
    const std::chrono::milliseconds m_delay;
    std::shared_ptr<Lifeline> m_lifeline;
    tarvel::system::IOService m_service;
    tarvel::system::Strand m_strand;

    std::mutex m_timerMutex; // guards m_timer, m_waitPending and m_stopped
    boost::asio::steady_timer m_timer;
    bool m_waitPending = false;
    bool m_stopped = false;
};

/// The manager of `kind` for `wrapper`; LogicError "unsupported
/// ConnectionManager type" for a value outside the enumeration.
std::shared_ptr<IConnectionManager> createConnectionManager(ConnectionManagers kind, IClientWrapper& wrapper);

} // namespace tarvel::commframework::redis

#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

#include <boost/asio/steady_timer.hpp>

#include "tarvel/system/IOServiceAsio.h"

namespace tarvel::commframework::redis {

/// Runs a check once per period on a thread of its own and reports the
/// first failed check; it then stops until started again. The client
/// wrapper makes a new one for every connection, checking with "PING".
///
/// Threads: any thread may start and stop it; the check and the loss
/// function run on the heartbeat's thread, one at a time.
class Heartbeat
{
public:
    explicit Heartbeat(std::chrono::milliseconds period);
    /// With its check and loss function from the start: a caller that holds
    /// a lock the check takes must not set them later (the setters take the
    /// lock the check runs under).
    Heartbeat(std::chrono::milliseconds period, std::function<bool()> check, std::function<void()> onLost);
    /// Stops, then joins the heartbeat's thread (a check under way ends
    /// first). Never from within the check or the loss function.
    ~Heartbeat();
    Heartbeat(const Heartbeat&) = delete;
    Heartbeat& operator=(const Heartbeat&) = delete;

    /// True: the peer is alive. At construction a check that answers true.
    void setHeartbeatCheck(std::function<bool()> check);
    /// Called once when a check answers false; at construction nothing.
    void setOnHeartbeatLost(std::function<void()> onLost);

    /// (Re)arms the timer: the next check runs one period from now.
    void start();
    void stop();

    /// One check; re-arms on success, reports the loss otherwise.
    void checkHeartbeat();

private:
    const std::chrono::milliseconds m_period;

    std::mutex m_functionMutex; // guards the two functions; held while they run
    std::function<bool()> m_heartbeatCheck;
    std::function<void()> m_onHeartbeatLost;

    std::mutex m_timerMutex; // guards m_timer, m_running and m_closing; taken after m_functionMutex
    tarvel::system::IOService m_service;
    boost::asio::steady_timer m_timer;
    bool m_running = false;
    bool m_closing = false; // the destructor runs: a check under way must not re-arm
};

} // namespace tarvel::commframework::redis

#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kxmbsim/Engine.h"
#include "kxsharedmemory/ShmConnection.h"

namespace kxmbsim {

/// A connection to the simulated MicroBlaze without rings: commands go to an
/// Engine, its answers and status messages come back through the callbacks
/// on the engine's thread, never inside sendCmd.
///
/// Numbering as ShmConnection: 0, 1, ..., 60000, 0, ...; one number per
/// attempt that reached the link (sent or refused by refuseSends), none
/// before initPvAndStart or after stop. Every message sent and delivered is
/// recorded.
///
/// Threads: as the real connection, one sending thread at a time (sendCmd is
/// locked all the same). Callbacks run on the engine's thread, one message
/// at a time; an exception of a callback drops that message (logged). Once
/// stop() has returned no callback runs (called from a callback: no further
/// one).
class FakeShmConnection : public kxsharedmemory::IShmConnection
{
public:
    enum class Direction
    {
        Command,
        Ack,
        Status,
    };

    struct Captured
    {
        Direction direction = Direction::Command;
        kxsharedmemory::PayloadBytes bytes{};
        /// The thread that sent or delivered it.
        std::thread::id thread;
    };

    /// Becomes the engine's sink; there is one connection per engine.
    explicit FakeShmConnection(std::shared_ptr<Engine> engine);
    /// Stops and leaves the engine.
    ~FakeShmConnection() override;
    FakeShmConnection(const FakeShmConnection&) = delete;
    FakeShmConnection& operator=(const FakeShmConnection&) = delete;

    /// Throws std::runtime_error "The ack callback cannot be replaced while
    /// receiving" after initPvAndStart, as the link does.
    void initAck(const kxsharedmemory::ReceiveCallback& callback) override;
    /// Throws std::runtime_error "Rings cannot be laid out again while
    /// receiving" when started already.
    void initPvAndStart(const kxsharedmemory::ReceiveCallback& callback) override;
    std::optional<unsigned int> sendCmd(const std::string& text, unsigned int channelNr) override;
    std::optional<unsigned int> sendCmdBinary(unsigned int dataType, const void* data, unsigned int dataLength,
                                              unsigned int channelNr) override;
    void stop() override;

    Engine& engine() const { return *m_engine; }
    std::shared_ptr<Engine> sharedEngine() const { return m_engine; }

    /// The next `count` sends fail as with a full command ring: logged,
    /// nothing sent, their numbers used up.
    void refuseSends(unsigned count);

    /// Early acknowledgement: each send, once it has handed its message to
    /// the engine, returns only when the acknowledgement callback has
    /// returned for the last part of an answer with its number, or when
    /// `limit` has passed, whichever comes first. So the callback may run
    /// before the sender has even seen the number, as with a fast board;
    /// the limit keeps a sender that blocks its own callback from waiting
    /// for ever.
    void setEarlyAck(bool on, std::chrono::milliseconds limit = std::chrono::milliseconds(200));

    /// Slow sending: every send call sleeps `pause` before it takes the
    /// connection's lock, and calls that run into each other are counted.
    /// The connection allows one sending thread at a time; a count above 0
    /// means a caller broke that. 0 ends the mode (the count stays).
    void setSlowSend(std::chrono::milliseconds pause);
    /// Send calls that began while another one was running.
    std::size_t overlappingSends() const;

    /// Everything sent and delivered, in order.
    std::vector<Captured> captured() const;
    std::vector<kxsharedmemory::PayloadBytes> captured(Direction direction) const;
    void clearCaptured();
    /// Waits until `count` messages of `direction` are recorded.
    bool waitForCaptured(Direction direction, std::size_t count,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

private:
    class Sink;

    std::optional<unsigned int> _send(const kxsharedmemory::Payload& message);
    /// The test modes around one send call.
    std::optional<unsigned int> _sendCall(const std::function<std::optional<unsigned int>()>& send);
    void _awaitAckHandled(unsigned int number);
    void _deliver(Direction direction, const kxsharedmemory::PayloadBytes& message);
    void _record(Direction direction, const kxsharedmemory::PayloadBytes& message);

    std::shared_ptr<Engine> m_engine;
    std::unique_ptr<Sink> m_sink;

    // Guards the number and the refusal count: one sender at a time anyway.
    std::mutex m_sendMutex;
    unsigned int m_msgNr = 0;
    unsigned m_refuse = 0;

    // Held around each callback, so that stop() waits for a running one;
    // guards the callbacks. Recursive: a callback may stop the connection or
    // try to replace a callback (refused as by the link).
    std::recursive_mutex m_deliveryMutex;
    kxsharedmemory::ReceiveCallback m_ack;
    kxsharedmemory::ReceiveCallback m_status;
    // Read without m_deliveryMutex by the sender; written under it.
    std::atomic<bool> m_running{false};

    // Test modes. Slow sending: read by every send call before any lock.
    std::atomic<std::chrono::milliseconds::rep> m_slowSendMs{0};
    std::atomic<unsigned> m_sendsRunning{0};
    std::atomic<std::size_t> m_overlaps{0};
    // Early acknowledgement: guards the mode and the numbers whose last
    // answer part the callback has returned from, with a count each.
    mutable std::mutex m_earlyMutex;
    std::condition_variable m_ackHandled;
    bool m_earlyAck = false;
    std::chrono::milliseconds m_earlyLimit{200};
    std::map<unsigned int, unsigned> m_handled;

    mutable std::mutex m_captureMutex;
    mutable std::condition_variable m_captureChanged;
    std::vector<Captured> m_captured;
};

} // namespace kxmbsim

#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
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

    mutable std::mutex m_captureMutex;
    mutable std::condition_variable m_captureChanged;
    std::vector<Captured> m_captured;
};

} // namespace kxmbsim

#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

#include "kxsharedmemory/ISharedMemory.h"
#include "kxsharedmemory/MinuteLimiter.h"
#include "kxsharedmemory/ShmDevice.h"

namespace kxsharedmemory {

class IPlatform;
class IPlatformCreator;

/// The link over one platform, with the receive thread "SHM-Receive".
/// Threads and errors: see ISharedMemory. The receive thread never ends on
/// an error: a failed wait, interrupt handshake or callback is logged (at
/// most once a minute per kind, "(1min) " in front) and it goes on. One
/// interrupt takes at most a ring's buffer count from each ring, whatever
/// the MicroBlaze writes into the region.
class ShmManager : public ISharedMemory
{
public:
    /// Opens and maps `device` and configures both GPIO lines.
    explicit ShmManager(const ShmDevice& device);
    /// Takes the platform from `creator`.
    explicit ShmManager(const IPlatformCreator& creator);
    /// Stops receiving, drops the callbacks, then the platform goes (status
    /// word 0, reset pulse, pins unexported, device closed).
    ~ShmManager() override;
    ShmManager(const ShmManager&) = delete;
    ShmManager& operator=(const ShmManager&) = delete;

    void initPlatform(BufferSize cmd, BufferSize ack, BufferSize status) override;
    bool sendCmd(const void* data, unsigned int length) override;
    bool sendCmdAndNotify(const void* data, unsigned int length) override;
    void attachReceiveAckCallback(ReceiveCallback callback) override;
    void attachReceiveStatusCallback(ReceiveCallback callback) override;
    void startReceiving() override;
    void stopReceiving() override;
    bool isReceiving() const override;

    /// Wait for one interrupt before the rings are looked at again.
    static constexpr unsigned int kWaitTimeoutMs = 1000;

private:
    /// One ring as the receive thread drains it.
    struct Ring
    {
        const char* name;
        bool (IPlatform::*receive)(void*);
        /// The ring's buffer count: the most one drain takes.
        std::uint32_t count;
        const ReceiveCallback* callback;
        std::chrono::milliseconds readLimit;
        const char* readName;
        const char* callbackName;
        MinuteLimiter* limiter;
    };

    /// A thread told to stop from its own callback ends by itself; wait for
    /// it before anything it reads is changed.
    void _reapStoppedThread();
    void _receiveLoop();
    /// Receives until the ring is empty or `count` buffers were taken,
    /// handing each buffer to its callback.
    void _drain(const Ring& ring);

    std::unique_ptr<IPlatform> m_platform;
    void* m_cmdStartAddress = nullptr;
    void* m_ackStartAddress = nullptr;
    void* m_statusStartAddress = nullptr;
    void* m_cmdStartAddressBuffer = nullptr;
    void* m_ackStartAddressBuffer = nullptr;
    void* m_statusStartAddressBuffer = nullptr;
    // Buffer counts of the ack and status rings; set while no thread runs.
    std::uint32_t m_ackCount = 0;
    std::uint32_t m_statusCount = 0;
    // The flag that ends the receive thread; the join in stopReceiving hands
    // everything else back to the caller's thread.
    std::atomic<bool> m_receiving{false};
    std::thread m_thread;
    ReceiveCallback m_ackCallback;
    ReceiveCallback m_statusCallback;
    // Local receive buffer of the receive thread: zero behind bufferSize.
    ReceivedBuffer m_buffer{};
    MinuteLimiter m_waitLog;
    MinuteLimiter m_ackLog;
    MinuteLimiter m_statusLog;
};

} // namespace kxsharedmemory

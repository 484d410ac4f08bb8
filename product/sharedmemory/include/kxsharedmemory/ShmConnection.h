#pragma once

#include <memory>
#include <optional>
#include <string>

#include "kxsharedmemory/ISharedMemory.h"
#include "kxsharedmemory/SharedMemoryFactory.h"

namespace kxsharedmemory {

/// The product's message link with the MicroBlaze: numbers and frames
/// commands into 1,024-byte messages and sends them, and hands every received
/// acknowledgement and process-value message to a callback.
///
/// Sending returns at once: waiting for the acknowledgement, matching it to
/// the returned message number and retrying are the caller's. Callers send
/// from one thread at a time. Callbacks run on the receive thread
/// "SHM-Receive", one message at a time, acknowledgements of one interrupt
/// before its process values.
class IShmConnection
{
public:
    virtual ~IShmConnection() = default;

    /// Sets the acknowledgement callback. Call before initPvAndStart: the
    /// link refuses (std::runtime_error) to replace a callback while it
    /// receives.
    virtual void initAck(const ReceiveCallback& callback) = 0;
    /// Lays out the rings (command 1,024 x 500, ack 1,024 x 500, status
    /// 1,024 x 10,000), sets the process-value callback and starts receiving.
    /// The link's exceptions pass.
    virtual void initPvAndStart(const ReceiveCallback& callback) = 0;
    /// Sends `text` + "\r\n" as a type-0 message on `channelNr`. Returns the
    /// message number it carries, or nothing when it was not sent. Throws
    /// std::invalid_argument, with nothing sent and the number unchanged,
    /// for a text that does not fit into one message.
    virtual std::optional<unsigned int> sendCmd(const std::string& text, unsigned int channelNr) = 0;
    /// Sends `dataLength` bytes at `data` as a message of `dataType`; results
    /// and errors as sendCmd.
    virtual std::optional<unsigned int> sendCmdBinary(unsigned int dataType, const void* data,
                                                      unsigned int dataLength, unsigned int channelNr) = 0;
    /// Stops receiving; sending is refused until started again.
    virtual void stop() = 0;
};

/// IShmConnection over one ISharedMemory.
///
/// Message numbers run 0, 1, ..., 60000, 0, ...; a number is consumed by every
/// attempt that reached the link, sent or failed (ring full, link error:
/// both logged), never while the link is not receiving. Not locked.
class ShmConnection : public IShmConnection
{
public:
    /// The link over the default device; its errors (device, GPIO lines)
    /// come out of here.
    ShmConnection();
    explicit ShmConnection(const SharedMemoryFactory& factory);
    /// Stops receiving, then releases the link.
    ~ShmConnection() override;
    ShmConnection(const ShmConnection&) = delete;
    ShmConnection& operator=(const ShmConnection&) = delete;

    void initAck(const ReceiveCallback& callback) override;
    void initPvAndStart(const ReceiveCallback& callback) override;
    std::optional<unsigned int> sendCmd(const std::string& text, unsigned int channelNr) override;
    std::optional<unsigned int> sendCmdBinary(unsigned int dataType, const void* data, unsigned int dataLength,
                                              unsigned int channelNr) override;
    void stop() override;

    /// The highest message number; the next one is 0.
    static constexpr unsigned int kMaxMsgNr = 60000;

private:
    std::optional<unsigned int> _send(const void* message, unsigned int length);
    void _incMsgNr();

    std::unique_ptr<ISharedMemory> m_shm;
    unsigned int m_msgNr = 0;
};

} // namespace kxsharedmemory

#pragma once

#include <array>
#include <cstddef>
#include <functional>

#include "kxsharedmemory/ShmLayout.h"

namespace kxsharedmemory {

/// Largest ack or status buffer that a callback can be handed.
inline constexpr std::size_t kReceiveBufferLength = 1024;
/// A received buffer, handed to a callback by value. Behind a ring's
/// bufferSize it holds zeros.
using ReceivedBuffer = std::array<unsigned char, kReceiveBufferLength>;
using ReceiveCallback = std::function<void(ReceivedBuffer)>;

/// The link with the MicroBlaze: three rings in the shared region, the
/// interrupt line towards it and a receive thread for its answers.
///
/// Threads: one caller thread at a time builds, initialises, sends, starts
/// and stops; callbacks run on the receive thread "SHM-Receive", one buffer
/// at a time, all acks of one interrupt before its status buffers. Failures
/// are std::runtime_error.
class ISharedMemory
{
public:
    virtual ~ISharedMemory() = default;

    /// Lays out the three rings, writes their headers and the resource table
    /// and resets the MicroBlaze link into the ready state. Refused while
    /// receiving. Throws, with nothing written, for a ring of fewer than 2
    /// buffers, an ack or status buffer longer than kReceiveBufferLength, or a
    /// layout that would reach the resource table.
    virtual void initPlatform(BufferSize cmd, BufferSize ack, BufferSize status) = 0;
    /// Copies `length` bytes into the next command buffer; never blocks. False
    /// when the ring is full. Throws when not ready or when `length` exceeds
    /// the command ring's bufferSize. One sending thread at a time.
    virtual bool sendCmd(const void* data, unsigned int length) = 0;
    /// sendCmd, then one pulse on the interrupt line when it returned true.
    virtual bool sendCmdAndNotify(const void* data, unsigned int length) = 0;
    /// Callbacks are set before startReceiving; replacing one while receiving
    /// throws. An exception of a callback drops only that buffer.
    virtual void attachReceiveAckCallback(ReceiveCallback callback) = 0;
    virtual void attachReceiveStatusCallback(ReceiveCallback callback) = 0;
    /// Starts the receive thread. Throws when not ready; while receiving
    /// already it logs a warning and does nothing.
    virtual void startReceiving() = 0;
    /// Ends the receive thread and waits for it: at most about one second
    /// plus the draining of the rings. Not from a callback.
    virtual void stopReceiving() = 0;
    virtual bool isReceiving() const = 0;
};

} // namespace kxsharedmemory

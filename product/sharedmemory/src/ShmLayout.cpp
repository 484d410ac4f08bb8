/*
 * Computes where three rings lie in one region: first the headers of cmd, ack and status, then
 * their buffer areas in the same order. It also turns system error numbers into exceptions.
 */
#include "kxsharedmemory/ShmLayout.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "ShmLog.h"

namespace kxsharedmemory {

void throwSystemError(const std::string& message, int error)
{
    throw std::runtime_error(message + ": " + std::strerror(error));
}

namespace helper {

void* ringNextFreeAddr(void* addr, std::uint32_t n)
{
    return static_cast<unsigned char*>(addr) + ringHeaderLength(n);
}

void* bufferNextFreeAddr(void* addr, BufferSize size)
{
    return static_cast<unsigned char*>(addr) + bufferAreaLength(size);
}

} // namespace helper

// Offsets count from the region's start, and end is the first byte after the last buffer area.
// ShmManager::initPlatform walks the same order with the helper functions, so a change of order
// must be made in both.
RingLayout ringLayout(BufferSize cmd, BufferSize ack, BufferSize status)
{
    RingLayout layout;
    layout.cmdHeader = 0;
    layout.ackHeader = layout.cmdHeader + helper::ringHeaderLength(cmd.ringBufferSize);
    layout.statusHeader = layout.ackHeader + helper::ringHeaderLength(ack.ringBufferSize);
    layout.cmdBuffers = layout.statusHeader + helper::ringHeaderLength(status.ringBufferSize);
    layout.ackBuffers = layout.cmdBuffers + helper::bufferAreaLength(cmd);
    layout.statusBuffers = layout.ackBuffers + helper::bufferAreaLength(ack);
    layout.end = layout.statusBuffers + helper::bufferAreaLength(status);
    return layout;
}

} // namespace kxsharedmemory

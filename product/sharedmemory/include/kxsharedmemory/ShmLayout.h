#pragma once

// The format shared with the MicroBlaze firmware: the resource table, the
// ring headers and the layout of the rings in the region. All words are
// little-endian 32-bit; all addresses stored in the region are physical.

#include <cstddef>
#include <cstdint>

namespace kxsharedmemory {

/// Size of one ring: the length of one buffer (slot) in bytes and the number
/// n of buffers.
struct BufferSize
{
    std::uint32_t bufferSize = 0;
    std::uint32_t ringBufferSize = 0;
};

/// Fixed physical address of the resource table (the last 4 KiB page of the
/// default region) and the byte offsets of its words.
inline constexpr std::uintptr_t kResourceTablePhysAddr = 0x3BFFF000u;
inline constexpr std::size_t kRscStatusOffset = 0;
inline constexpr std::size_t kRscCmdAddrOffset = 4;
inline constexpr std::size_t kRscAckAddrOffset = 8;
inline constexpr std::size_t kRscStatusAddrOffset = 12;

/// Word indexes of a ring header. The producer writes the write index, the
/// consumer the read index; an index runs 0..n and names buffer (index mod n).
/// Word kAddressTableWord + i holds the physical address of buffer i.
inline constexpr std::size_t kNextWriteIndexWord = 0;
inline constexpr std::size_t kNextReadIndexWord = 1;
inline constexpr std::size_t kBufferSizeWord = 2;
inline constexpr std::size_t kRingBufferSizeWord = 3;
inline constexpr std::size_t kAddressTableWord = 4;

namespace helper {

/// `x` brought up to the next multiple of 4.
constexpr std::uint64_t alignOffset(std::uint64_t x)
{
    return (x + 3u) & ~std::uint64_t{3u};
}

/// Length in bytes of the header of a ring of `n` buffers, aligned.
constexpr std::uint64_t ringHeaderLength(std::uint64_t n)
{
    return alignOffset((n + kAddressTableWord) * 4u);
}

/// Length in bytes of the buffer area of a ring, aligned.
constexpr std::uint64_t bufferAreaLength(BufferSize size)
{
    return alignOffset(std::uint64_t{size.bufferSize} * size.ringBufferSize);
}

/// The address behind the header of a ring of `n` buffers starting at `addr`.
void* ringNextFreeAddr(void* addr, std::uint32_t n);
/// The address behind the buffer area of a ring starting at `addr`.
void* bufferNextFreeAddr(void* addr, BufferSize size);

} // namespace helper

/// Offsets from the start of the region of the six areas, in this order: the
/// command, ack and status ring headers, then the command, ack and status
/// buffers; `end` is the first byte behind them.
struct RingLayout
{
    std::uint64_t cmdHeader = 0;
    std::uint64_t ackHeader = 0;
    std::uint64_t statusHeader = 0;
    std::uint64_t cmdBuffers = 0;
    std::uint64_t ackBuffers = 0;
    std::uint64_t statusBuffers = 0;
    std::uint64_t end = 0;
};

/// The layout of the three rings from offset 0 (the same arithmetic as the
/// helper functions, without an address).
RingLayout ringLayout(BufferSize cmd, BufferSize ack, BufferSize status);

} // namespace kxsharedmemory

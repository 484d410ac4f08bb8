#include "RawAccess.h"

#include <algorithm>
#include <atomic>
#include <bit>

namespace kxsharedmemory {

static_assert(std::endian::native == std::endian::little,
              "the region's words are little-endian and are accessed as native words");

namespace {

// The MicroBlaze is no C++ thread: it sees the region in the order the loads
// and stores reach memory. Every access of an index or table word is one
// access of its width (atomic), block copies are volatile, and the full
// fences keep each access from moving past its neighbours.
inline void fullFence()
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

void blockCopy(void* destination, const void* source, std::size_t length)
{
    auto* dst = static_cast<volatile unsigned char*>(destination);
    const auto* src = static_cast<const volatile unsigned char*>(source);
    const BlockCopyPlan plan = planBlockCopy(reinterpret_cast<std::uintptr_t>(destination), // alignment test
                                             reinterpret_cast<std::uintptr_t>(source), length);
    for (std::size_t i = 0; i < plan.leadingBytes; ++i) {
        *dst++ = *src++;
    }
    auto* dstWord = reinterpret_cast<volatile std::uint32_t*>(dst);             // word-aligned by the plan
    const auto* srcWord = reinterpret_cast<const volatile std::uint32_t*>(src); // word-aligned by the plan
    for (std::size_t i = 0; i < plan.words; ++i) {
        *dstWord++ = *srcWord++;
    }
    dst = reinterpret_cast<volatile unsigned char*>(dstWord);             // back to bytes for the tail
    src = reinterpret_cast<const volatile unsigned char*>(srcWord);       // back to bytes for the tail
    for (std::size_t i = 0; i < plan.trailingBytes; ++i) {
        *dst++ = *src++;
    }
}

} // namespace

BlockCopyPlan planBlockCopy(std::uintptr_t destination, std::uintptr_t source, std::size_t length)
{
    BlockCopyPlan plan;
    if ((destination & 3u) != (source & 3u)) {
        plan.leadingBytes = length;
        return plan;
    }
    const std::size_t misalignment = destination & 3u;
    plan.leadingBytes = misalignment == 0 ? 0 : std::min<std::size_t>(4 - misalignment, length);
    const std::size_t rest = length - plan.leadingBytes;
    plan.words = rest / 4;
    plan.trailingBytes = rest % 4;
    return plan;
}

namespace {

/// One access of the word's own width that the compiler can neither split,
/// merge nor drop. The region is writable; a load needs a non-const object
/// only because atomic_ref<const T> is not available.
template <typename T>
std::atomic_ref<T> word(const void* address)
{
    return std::atomic_ref<T>(*static_cast<T*>(const_cast<void*>(address))); // see above
}

} // namespace

unsigned char RawAccess::readUChar(const void* address) const
{
    fullFence();
    const unsigned char value = word<unsigned char>(address).load();
    fullFence();
    return value;
}

std::uint32_t RawAccess::readUInt(const void* address) const
{
    fullFence();
    const std::uint32_t value = word<std::uint32_t>(address).load();
    fullFence();
    return value;
}

void RawAccess::readBlock(void* destination, const void* source, int length) const
{
    // Fence first: the write index that announced the buffer was read before.
    fullFence();
    if (length > 0) {
        blockCopy(destination, source, static_cast<std::size_t>(length));
    }
}

void RawAccess::writeUChar(void* address, unsigned char value) const
{
    fullFence();
    word<unsigned char>(address).store(value);
    fullFence();
}

void RawAccess::writeUInt(void* address, std::uint32_t value) const
{
    fullFence();
    word<std::uint32_t>(address).store(value);
    fullFence();
}

void RawAccess::writeBlock(void* destination, const void* source, int length) const
{
    if (length > 0) {
        blockCopy(destination, source, static_cast<std::size_t>(length));
    }
    // Fence last: the buffer is complete before the index that announces it.
    fullFence();
}

} // namespace kxsharedmemory

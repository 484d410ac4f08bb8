#pragma once

#include <cstddef>
#include <cstdint>

#include "kxsharedmemory/IPlatform.h"

namespace kxsharedmemory {

/// How a block copy is split: single bytes until both ends are word-aligned,
/// then words, then the rest in bytes. Ends aligned differently never meet
/// a word boundary together: then everything goes byte by byte.
struct BlockCopyPlan
{
    std::size_t leadingBytes = 0;
    std::size_t words = 0;
    std::size_t trailingBytes = 0;
};
BlockCopyPlan planBlockCopy(std::uintptr_t destination, std::uintptr_t source, std::size_t length);

/// Stateless; any thread.
class RawAccess : public IRawAccess
{
public:
    unsigned char readUChar(const void* address) const override;
    std::uint32_t readUInt(const void* address) const override;
    void readBlock(void* destination, const void* source, int length) const override;
    void writeUChar(void* address, unsigned char value) const override;
    void writeUInt(void* address, std::uint32_t value) const override;
    void writeBlock(void* destination, const void* source, int length) const override;
};

} // namespace kxsharedmemory

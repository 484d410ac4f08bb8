#pragma once

#include <memory>

#include "kxsharedmemory/ISharedMemory.h"

namespace kxsharedmemory {

/// Builds the link over the default device. Derive to hand out another
/// ISharedMemory (tests of the layers above).
class SharedMemoryFactory
{
public:
    virtual ~SharedMemoryFactory() = default;
    /// Opens and maps the device and configures both GPIO lines: their
    /// errors come out of here.
    virtual std::unique_ptr<ISharedMemory> create() const;
};

} // namespace kxsharedmemory

/*
 * Creates a new ShmManager for the default device and returns it as an ISharedMemory.
 */
#include "kxsharedmemory/SharedMemoryFactory.h"

#include "kxsharedmemory/ShmManager.h"

namespace kxsharedmemory {

std::unique_ptr<ISharedMemory> SharedMemoryFactory::create() const
{
    const ShmDevice device = kDefaultShmDevice;
    return std::make_unique<ShmManager>(device);
}

} // namespace kxsharedmemory

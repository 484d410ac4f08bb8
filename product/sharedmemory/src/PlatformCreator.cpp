/*
 * Builds the concrete objects behind the platform interfaces; each call returns a new one that the
 * caller owns. Only createUio makes a choice, from two environment variables read anew at each
 * call. createPlatform hands the creator itself to Platform.
 */
#include "kxsharedmemory/PlatformCreator.h"

#include <cstdlib>
#include <stdexcept>

#include "GpioController.h"
#include "Platform.h"
#include "RawAccess.h"
#include "SysAccess.h"
#include "Uio.h"
#include "sysfs/SysfsGpio.h"

namespace kxsharedmemory {

std::unique_ptr<IGpioController> PlatformCreator::createGpioController() const
{
    return std::make_unique<GpioController>(sysfs::SysfsGpioFactory());
}

std::unique_ptr<IUio> PlatformCreator::createUio() const
{
    // The one place where the simulated device is chosen: the code above the
    // system access is the same in both cases.
    const char* simIrq = std::getenv(kSimIrqEnv);
    // An empty variable counts as unset here and below. With both set the simulation is used,
    // KxRootDir alone throws, and with neither the real system access is taken.
    if (simIrq != nullptr && *simIrq != '\0') {
        return std::make_unique<Uio>(m_device, std::make_unique<SimSysAccess>(simIrq));
    }
    const char* root = std::getenv("KxRootDir");
    if (root != nullptr && *root != '\0') {
        throw std::runtime_error(std::string("KxRootDir is set but ") + kSimIrqEnv +
                                 " is not: the device under the root prefix is a regular file, whose interrupt "
                                 "can only be simulated; set " + kSimIrqEnv + " to the interrupt socket path");
    }
    return std::make_unique<Uio>(m_device, std::make_unique<SysAccess>());
}

std::unique_ptr<IRawAccess> PlatformCreator::createRawAccess() const
{
    return std::make_unique<RawAccess>();
}

std::unique_ptr<IPlatform> PlatformCreator::createPlatform() const
{
    return std::make_unique<Platform>(*this);
}

} // namespace kxsharedmemory

#pragma once

#include <memory>

#include "businesslogic/vtx/hw/IHardware.h"

namespace businesslogic::vtx::hw {

/// Builds the hardware model on the unit's shared memory: the link, board
/// discovery and every fitted board. On a PC with KxRootDir and KxShmSimIrq
/// set it runs against the simulator process.
class HardwareFactory
{
public:
    virtual ~HardwareFactory() = default;

    /// Throws only when the platform is missing (the shared memory cannot be
    /// opened); damaged or unknown boards give boards with defaults and
    /// their error flag, or no board.
    virtual std::unique_ptr<IHardware> create() const;
};

} // namespace businesslogic::vtx::hw

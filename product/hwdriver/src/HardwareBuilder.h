#pragma once

// What the root object builds through a seam, so that tests can put their
// own link, discovery or ACB in.

#include <memory>

#include "BoardReader.h"
#include "businesslogic/vtx/hw/IShmUBlaze.h"
#include "businesslogic/vtx/hw/acb/IAcb.h"

namespace kxsharedmemory {
class IShmConnection;
}

namespace businesslogic::vtx::hw {

class IServiceLogger;

class HardwareBuilder
{
public:
    virtual ~HardwareBuilder() = default;

    /// The link over `connection`: 4,000 ms per answer, 3 attempts.
    virtual std::unique_ptr<IShmUBlaze> createUBlaze(std::unique_ptr<kxsharedmemory::IShmConnection> connection) const;
    virtual std::unique_ptr<IBoardReader> createBoardReader() const;
    /// The ACB from its parts; both references outlive it.
    virtual std::unique_ptr<IAcb> createAcb(IServiceLogger& serviceLogger, IUBlaze& ublaze) const;
};

} // namespace businesslogic::vtx::hw

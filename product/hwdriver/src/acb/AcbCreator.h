#pragma once

#include <memory>

#include "businesslogic/vtx/hw/IUBlaze.h"
#include "businesslogic/vtx/hw/acb/IAcb.h"

namespace businesslogic::vtx::hw {

class IServiceLogger;

/// Builds the ACB from its parts.
class AcbCreator
{
public:
    virtual ~AcbCreator() = default;

    /// The ACB with its typeplate, input and output parts; the output part
    /// sends the exception-register initialisation, then the board reads the
    /// typeplate. An unreadable typeplate gives an ACB with isInitialized()
    /// false and error() true. Exceptions of the parts pass; the parts built
    /// so far are released. Both references must outlive the ACB.
    virtual std::unique_ptr<IAcb> create(IServiceLogger& serviceLogger, IUBlaze& ublaze) const;
};

} // namespace businesslogic::vtx::hw

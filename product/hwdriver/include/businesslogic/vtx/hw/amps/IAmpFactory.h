#pragma once

#include <memory>

#include "businesslogic/vtx/hw/BusModule.h"
#include "businesslogic/vtx/hw/amps/cde/IMainAmpCde.h"
#include "businesslogic/vtx/hw/amps/cde/IPreAmpCde.h"
#include "businesslogic/vtx/hw/amps/fg/IMainAmpFg.h"
#include "businesslogic/vtx/hw/amps/fg/IPreAmpFg.h"

namespace businesslogic::vtx::hw {

/// Builds complete amplifier-module boards, one operation per module kind.
/// Each reads the module's typeplate and sends the board's start-up
/// commands, so it blocks for the MicroBlaze; exceptions of a part's
/// construction pass to the caller, with no part left behind.
class IAmpFactory
{
public:
    virtual ~IAmpFactory() = default;

    virtual std::unique_ptr<IMainAmpCde> createMainCde(const BusModule& address) const = 0;
    virtual std::unique_ptr<IPreAmpCde> createPreCde(const BusModule& address) const = 0;
    virtual std::unique_ptr<IMainAmpFg> createMainFg(const BusModule& address) const = 0;
    /// An FG preamplifier (preAmpFG).
    virtual std::unique_ptr<IPreAmpFg> createPreFg(const BusModule& address) const = 0;
    /// An F preamplifier (preAmpF): the FG board with its own type, name and
    /// default variant.
    virtual std::unique_ptr<IPreAmpFg> createPreF(const BusModule& address) const = 0;
};

} // namespace businesslogic::vtx::hw

#pragma once

#include <optional>

#include "TarvelVop/converter/vtx/enums/PdType.h"
#include "TarvelVop/converter/vtx/structs/PdProbes.h"
#include "businesslogic/vtx/hw/BusModule.h"
#include "unit/CallbackFunc.h"
#include "unit/hw/pds/IPd.h"

namespace businesslogic::vtx {

/// The local stand-in for the hardware of a power detector that belongs to
/// a unit of another process: its type and slot, the two potentiometer
/// callbacks that the adapter of the other unit's detector interface
/// installs, and the probe value that adapter feeds.
///
/// Threads: updateProbes from the framework's worker threads while any
/// thread reads probes(); the callbacks are installed before poti settings
/// are made and run on the caller's thread.
class IPdReqHw
{
public:
    using PdType = tarvel::vop::vtx::enums::PdType;
    using ProbesValue = IPd::ProbesValue;
    using PotiCallback = CallbackFunc<unsigned int>;

    virtual ~IPdReqHw() = default;

    virtual PdType type() const = 0;
    /// Valid as long as the stand-in.
    virtual hw::BusModule const& addr() const = 0;
    /// Lives as long as the stand-in.
    virtual ProbesValue const& probes() const = 0;
    /// Stores `probes` and signals it, unless it equals the stored set
    /// (field by field with ==) or both are empty.
    virtual void updateProbes(std::optional<tarvel::vop::vtx::structs::PdProbes> const& probes) = 0;
    /// The forward / reflected potentiometer's callback, to install and to
    /// call; empty at first (a call then fails with an error line).
    virtual PotiCallback& potiFwd() = 0;
    virtual PotiCallback& potiRfl() = 0;
};

} // namespace businesslogic::vtx

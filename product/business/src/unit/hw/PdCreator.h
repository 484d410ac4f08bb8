#pragma once

#include <memory>
#include <vector>

#include "TarvelVop/converter/vtx/enums/PdType.h"
#include "businesslogic/vtx/hw/BusModule.h"
#include "businesslogic/vtx/hw/pd/IPds.h"
#include "unit/hw/BaseCreator.h"
#include "unit/hw/PdCallbacks.h"

namespace businesslogic::vtx {

class IPd;
class IPdReqHw;
class Pds;

/// Builds the power-detector modules: one per detector board of the
/// driver, and the local stand-ins for the detectors of another unit. The
/// modules keep references to their boards (or stand-ins) and to the
/// callbacks' functions: both must outlive them.
class PdCreator : public BaseCreator
{
public:
    /// A PdCde or PdFg per board, in the driver's order, added to `pds`.
    void create(hw::IPds& boards, Pds& pds, PdCallbacks const& callbacks) const;
    /// Appends a new stand-in for the detector at `address` to `proxies`
    /// (which owns it and must outlive the answer) and answers a detector
    /// module over it.
    std::unique_ptr<IPd> createReq(std::vector<std::unique_ptr<IPdReqHw>>& proxies, hw::BusModule address,
                                   tarvel::vop::vtx::enums::PdType type, PdCallbacks const& callbacks) const;
};

} // namespace businesslogic::vtx

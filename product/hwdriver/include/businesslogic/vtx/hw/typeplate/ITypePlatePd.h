#pragma once

#include "businesslogic/vtx/hw/typeplate/ITypePlate.h"
#include "businesslogic/vtx/hw/typeplate/PcbTypeplate.h"
#include "businesslogic/vtx/hw/typeplate/PdCal.h"

namespace businesslogic::vtx::hw {

/// A power detector's typeplate: identity, the PCB records of its measuring
/// board (MC) and detector board (PD) in block 10000, and the calibration of
/// both probes (block 16001).
class ITypePlatePd : public ITypePlate
{
public:
    /// Valid as long as the typeplate. The two PCB records share one block:
    /// a store of either writes both pending records.
    virtual const PcbTypeplate& mcPcb() const = 0;
    virtual const PcbTypeplateSet& mcPcbSet() const = 0;
    virtual const PcbTypeplate& pdPcb() const = 0;
    virtual const PcbTypeplateSet& pdPcbSet() const = 0;
    virtual const PdCal& pdCal() const = 0;
    virtual PdCalSet& pdCalSet() = 0;
};

} // namespace businesslogic::vtx::hw

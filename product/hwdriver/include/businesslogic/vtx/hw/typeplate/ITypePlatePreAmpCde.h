#pragma once

#include "businesslogic/vtx/hw/typeplate/ITypePlateAmp.h"
#include "businesslogic/vtx/hw/typeplate/PreAmpCdeCal.h"

namespace businesslogic::vtx::hw {

/// A CDE preamplifier's typeplate: identity, main PCB, the adjustment values
/// (block 16000) and the amplifier calibration (block 16002).
class ITypePlatePreAmpCde : public ITypePlateAmp
{
public:
    /// Valid as long as the typeplate.
    virtual const AdjustmentValues& adjValues() const = 0;
    virtual AdjustmentValuesSet& adjValuesSet() = 0;
    virtual const PreAmpCdeCal& ampCal() const = 0;
    virtual PreAmpCdeCalSet& ampCalSet() = 0;
};

} // namespace businesslogic::vtx::hw

#pragma once

#include "businesslogic/vtx/hw/typeplate/ITypePlateAmp.h"
#include "businesslogic/vtx/hw/typeplate/PreAmpFgCal.h"

namespace businesslogic::vtx::hw {

/// An FG (or F) preamplifier's typeplate: identity, main PCB, the assembly
/// calibration (block 16002) and the calibration (block 16003).
class ITypePlatePreAmpFg : public ITypePlateAmp
{
public:
    /// Valid as long as the typeplate.
    virtual const PreAmpAssemblyCalValue& assemblyCal() const = 0;
    virtual const PreAmpAssemblyCalSet& assemblyCalSet() const = 0;
    virtual const PreAmpFgCal& cal() const = 0;
    virtual const PreAmpFgCalSet& calSet() const = 0;
};

} // namespace businesslogic::vtx::hw

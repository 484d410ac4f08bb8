#pragma once

#include "businesslogic/vtx/hw/amps/IAmp.h"
#include "businesslogic/vtx/hw/amps/cde/IPreAmpCdeIn.h"
#include "businesslogic/vtx/hw/amps/cde/IPreAmpCdeOut.h"
#include "businesslogic/vtx/hw/typeplate/ITypePlatePreAmpCde.h"

namespace businesslogic::vtx::hw {

/// A CDE preamplifier module: its gain is set with the RF attenuator, 0 dB
/// at the calibration's rfAttFor0dBGain.
class IPreAmpCde : public IPreAmp<ITypePlatePreAmpCde, IPreAmpCdeIn, IPreAmpCdeOut>
{
};

} // namespace businesslogic::vtx::hw

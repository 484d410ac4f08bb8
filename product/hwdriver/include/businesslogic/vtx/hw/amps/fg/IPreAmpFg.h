#pragma once

#include "businesslogic/vtx/hw/amps/IAmp.h"
#include "businesslogic/vtx/hw/amps/fg/IPreAmpFgIn.h"
#include "businesslogic/vtx/hw/amps/fg/IPreAmpFgOut.h"
#include "businesslogic/vtx/hw/typeplate/ITypePlatePreAmpFg.h"

namespace businesslogic::vtx::hw {

/// An FG (or F) preamplifier module: its gain is set with the digital step
/// attenuator and the analog gain control, 0 dB at the calibration's
/// gain0dB.
class IPreAmpFg : public IPreAmp<ITypePlatePreAmpFg, IPreAmpFgIn, IPreAmpFgOut>
{
};

} // namespace businesslogic::vtx::hw

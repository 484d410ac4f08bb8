/*
 * Ties the FG typeplate, input and output parts to the common amplifier interface and adds one
 * parameterless switching operation per state beside the inherited opState(state).
 */
#pragma once

#include "businesslogic/vtx/hw/amps/IAmp.h"
#include "businesslogic/vtx/hw/amps/fg/IMainAmpFgIn.h"
#include "businesslogic/vtx/hw/amps/fg/IMainAmpFgOut.h"
#include "businesslogic/vtx/hw/typeplate/ITypePlateAmp.h"

namespace businesslogic::vtx::hw {

/// An FG main-amplifier module; as IMainAmpCde.
class IMainAmpFg : public IAmp<ITypePlateAmpFg, IMainAmpFgIn, IMainAmpFgOut>
{
public:
    virtual bool setToOperate() = 0;
    virtual bool setToStandby() = 0;
    virtual bool setToOff() = 0;
};

} // namespace businesslogic::vtx::hw

#pragma once

#include "businesslogic/vtx/hw/amps/IAmp.h"
#include "businesslogic/vtx/hw/amps/cde/IMainAmpCdeIn.h"
#include "businesslogic/vtx/hw/amps/cde/IMainAmpCdeOut.h"
#include "businesslogic/vtx/hw/typeplate/ITypePlateAmp.h"

namespace businesslogic::vtx::hw {

/// A CDE main-amplifier module. Its state operations switch the
/// transistors (see IMainAmpCdeOut::setTransistorsOpState): false when the
/// command failed, true otherwise, also when transistors reported errors.
class IMainAmpCde : public IAmp<ITypePlateAmp, IMainAmpCdeIn, IMainAmpCdeOut>
{
public:
    virtual bool setToOperate() = 0;
    virtual bool setToStandby() = 0;
    virtual bool setToOff() = 0;
};

} // namespace businesslogic::vtx::hw

#pragma once

#include "amps/BaseAmp.h"
#include "businesslogic/vtx/hw/amps/fg/IMainAmpFg.h"

namespace businesslogic::vtx::hw {

/// The FG main-amplifier board. Sends nothing when built: its output part
/// has switched the transistors off already.
class MainAmpFg : public BaseAmp<IMainAmpFg>
{
public:
    /// As MainAmpCde's.
    MainAmpFg(const BusModule& address, tarvel::vop::vtx::enums::AmpType type, Internals&& internals);

    bool setToOperate() override;
    bool setToStandby() override;
    bool setToOff() override;

    /// Nothing to do; true.
    bool init() { return true; }
};

} // namespace businesslogic::vtx::hw

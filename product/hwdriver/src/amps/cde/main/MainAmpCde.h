#pragma once

#include "amps/BaseAmp.h"
#include "businesslogic/vtx/hw/amps/cde/IMainAmpCde.h"

namespace businesslogic::vtx::hw {

/// The CDE main-amplifier board. Built from its typeplate, input and
/// output parts; switches its transistors off when built (init).
class MainAmpCde : public BaseAmp<IMainAmpCde>
{
public:
    /// Throws std::runtime_error "got nullptr for at least one board
    /// internal!" for a missing part. An unreadable typeplate leaves the
    /// board uninitialised (error() true); init runs all the same.
    MainAmpCde(const BusModule& address, tarvel::vop::vtx::enums::AmpType type, Internals&& internals);

    bool setToOperate() override;
    bool setToStandby() override;
    bool setToOff() override;

    /// Switches the transistors off; its result.
    bool init();
};

} // namespace businesslogic::vtx::hw

#pragma once

#include <array>
#include <optional>
#include <string>

#include "TarvelVop/converter/vtx/enums/OutputMode.h"
#include "TarvelVop/converter/vtx/enums/PdType.h"
#include "TarvelVop/converter/vtx/structs/PdProbes.h"
#include "tarvel/system/Signals.h"
#include "unit/hw/amps/IModule.h"

namespace businesslogic::vtx {

/// A power detector in the business logic: a board of the unit itself or
/// a detector of another unit. Its two potentiometers set the forward and
/// the reflected measuring offset for the system's output mode; its probe
/// value feeds the power measurement.
///
/// Threads: the caller's; no lock of its own (the probe value has its
/// own). Exceptions of the driver, a remote call or the logbook pass to the
/// caller.
class IPd : public IModule
{
public:
    using OutputMode = tarvel::vop::vtx::enums::OutputMode;
    using PdType = tarvel::vop::vtx::enums::PdType;
    /// The configured potentiometer values: forward at "VSWR" and at
    /// "Power", reflected at "VSWR" and at "Power"; 4 and 5 are not used.
    using PotiValues = std::array<unsigned long long, 6>;
    /// The probes, signalled only on change; empty until the first reading.
    using ProbesValue = tarvel::system::signals::Value<std::optional<tarvel::vop::vtx::structs::PdProbes>,
                                                       tarvel::system::signals::AssignOnlyOnChange<2>>;

    /// Sets both potentiometers for `mode` in step 2 of RF on: a refusal is
    /// an error entry. True when both were set.
    virtual bool onStep2(OutputMode mode, PotiValues const& values) = 0;
    /// Sets both potentiometers for a new output mode of the RF path: a
    /// refusal is a warning entry. True when both were set.
    virtual bool changeOutputMode(OutputMode mode, PotiValues const& values) = 0;
    /// Sets the reflected / forward potentiometer itself; true when set.
    virtual bool potiRfl(unsigned int value) = 0;
    virtual bool potiFwd(unsigned int value) = 0;
    /// Lives as long as the module.
    virtual ProbesValue const& probes() const = 0;
    virtual PdType type() const = 0;
    /// "pd_" + type name + dotted slot: "pd_cdeInternal.1.0".
    virtual std::string idStr() const = 0;
    /// Whether poti 0 is the forward one (else poti 1 is).
    virtual bool isFwdPoti0() const = 0;
    virtual bool setPotiFwd(unsigned int value) = 0;
    virtual bool setPotiRfl(unsigned int value) = 0;
};

} // namespace businesslogic::vtx

#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "TarvelVop/converter/vtx/enums/AmpRfPathValue.h"
#include "TarvelVop/converter/vtx/enums/AmpType.h"
#include "TarvelVop/converter/vtx/enums/TypeUnit.h"
#include "TarvelVop/converter/vtx/structs/PathConfigAmp.h"
#include "TarvelVop/converter/vtx/structs/UnitBusModule.h"
#include "TarvelVop/converter/vtx/structs/ValueUnsignedWithErrorMessage.h"
#include "UnitBusModule.h"
#include "businesslogic/vtx/hw/BusModule.h"

namespace businesslogic::vtx {

/// The amplifier modules of an RF path across the device's units: each
/// module's type and its seven settings (potentiometer and DAC values),
/// published as a whole on every change through the path's "amps" signal.
///
/// Threads: no lock; the path's callers serialise per path. The signal is
/// emitted on the caller's thread.
class IDeviceRfPathAmps
{
public:
    using AmpType = tarvel::vop::vtx::enums::AmpType;
    using AmpRfPathValue = tarvel::vop::vtx::enums::AmpRfPathValue;
    using Values = std::array<std::uint64_t, 7>;
    using Table = std::map<UnitBusModule, Values>;

    virtual ~IDeviceRfPathAmps() = default;

    /// Enters `unit`'s modules with their types and default settings (types
    /// without defaults get no settings), then publishes once.
    virtual void fillDefault(unsigned unit, std::unordered_map<hw::BusModule, AmpType> const& modules) = 0;
    /// Types from the unit type's default configuration, settings from the
    /// stored `configs`; publishes; false when a stored module has no type.
    virtual bool fill(std::vector<tarvel::vop::vtx::structs::PathConfigAmp> const& configs,
                      tarvel::vop::vtx::enums::TypeUnit unitType) = 0;
    /// Every module with settings.
    virtual std::set<UnitBusModule> indexes() const = 0;
    /// The slots of `unit`'s modules with settings.
    virtual std::set<hw::BusModule> indexes(unsigned unit) const = 0;
    /// Deletes one module; false (nothing published) when it had no settings.
    virtual bool remove(tarvel::vop::vtx::structs::UnitBusModule const& address) = 0;
    /// Lives as long as the table; changes with it.
    virtual Table const& get() const = 0;
    /// `unit`'s settings by slot.
    virtual std::map<hw::BusModule, Values> get(unsigned unit) const = 0;
    /// The path has a module on `unit`.
    virtual bool needed(unsigned unit) const = 0;
    /// Changes one setting; the error text, empty on success.
    virtual std::string valueSet(tarvel::vop::vtx::structs::UnitBusModule const& address, AmpRfPathValue name,
                                 unsigned value) = 0;
    /// One setting, or value 0 and the error text.
    virtual tarvel::vop::vtx::structs::ValueUnsignedWithErrorMessage valueGet(
        tarvel::vop::vtx::structs::UnitBusModule const& address, AmpRfPathValue name) const = 0;
};

} // namespace businesslogic::vtx

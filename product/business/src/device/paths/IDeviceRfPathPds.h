#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "TarvelVop/converter/vtx/enums/PdRfPathValue.h"
#include "TarvelVop/converter/vtx/enums/PdType.h"
#include "TarvelVop/converter/vtx/enums/TypeUnit.h"
#include "TarvelVop/converter/vtx/structs/PathConfigPd.h"
#include "TarvelVop/converter/vtx/structs/UnitBusModulePd.h"
#include "TarvelVop/converter/vtx/structs/ValueUnsignedWithErrorMessage.h"
#include "UnitBusModule.h"
#include "businesslogic/vtx/hw/BusModule.h"

namespace businesslogic::vtx {

/// The power detectors of an RF path across the device's units: each
/// detector's type and its six potentiometer settings, published as a whole
/// on every change through the path's "pds" signal.
///
/// Threads: no lock; the path's callers serialise per path. The signal is
/// emitted on the caller's thread.
class IDeviceRfPathPds
{
public:
    using PdType = tarvel::vop::vtx::enums::PdType;
    using PdRfPathValue = tarvel::vop::vtx::enums::PdRfPathValue;
    using Values = std::array<std::uint64_t, 6>;
    using Table = std::map<UnitBusModule, Values>;

    virtual ~IDeviceRfPathPds() = default;

    /// Adds `unit`'s detectors with default settings, publishing once; false
    /// without publishing when a type is unknown (the others stay entered).
    virtual bool fillDefault(unsigned unit, std::unordered_map<hw::BusModule, PdType> const& detectors) = 0;
    /// As the amplifier table's fill, with the word "pd".
    virtual bool fill(std::vector<tarvel::vop::vtx::structs::PathConfigPd> const& configs,
                      tarvel::vop::vtx::enums::TypeUnit unitType) = 0;
    virtual std::set<UnitBusModule> indexes() const = 0;
    virtual std::set<hw::BusModule> indexes(unsigned unit) const = 0;
    /// Adds or resets one detector with the defaults of its type; false for
    /// an unknown type (the type is kept, without settings).
    virtual bool add(tarvel::vop::vtx::structs::UnitBusModulePd const& address, PdType type) = 0;
    virtual bool remove(tarvel::vop::vtx::structs::UnitBusModulePd const& address) = 0;
    /// Lives as long as the table; changes with it.
    virtual Table const& get() const = 0;
    virtual std::map<hw::BusModule, Values> get(unsigned unit) const = 0;
    virtual std::string valueSet(tarvel::vop::vtx::structs::UnitBusModulePd const& address, PdRfPathValue name,
                                 unsigned value) = 0;
    virtual tarvel::vop::vtx::structs::ValueUnsignedWithErrorMessage valueGet(
        tarvel::vop::vtx::structs::UnitBusModulePd const& address, PdRfPathValue name) const = 0;
};

} // namespace businesslogic::vtx

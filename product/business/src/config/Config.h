#pragma once

// Which boards each unit type carries, of which units a device is made, and
// the default module configuration of an RF path, all from the product
// type table (ProductTypes.h). Nothing is read from files; every function
// builds its answer anew and may be called from any thread.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include "TarvelVop/converter/vtx/enums/AmpType.h"
#include "TarvelVop/converter/vtx/enums/FreqRange.h"
#include "TarvelVop/converter/vtx/enums/PabType.h"
#include "TarvelVop/converter/vtx/enums/PdType.h"
#include "TarvelVop/converter/vtx/enums/TypeDevice.h"
#include "TarvelVop/converter/vtx/enums/TypeUnit.h"
#include "UnitBusModule.h"
#include "businesslogic/vtx/hw/BusModule.h"
#include "unit/hw/amps/AmpHelper.h"

namespace businesslogic::vtx {

using tarvel::vop::vtx::enums::AmpType;
using tarvel::vop::vtx::enums::PabType;
using tarvel::vop::vtx::enums::PdType;
using tarvel::vop::vtx::enums::TypeDevice;
using tarvel::vop::vtx::enums::TypeUnit;

/// Board tables of a unit: several entries for one slot are the
/// alternatives that slot accepts, in the order listed, not several boards.
using AmpsConfig = std::multimap<hw::BusModule, AmpType>;
using PdsConfig = std::multimap<hw::BusModule, PdType>;
using PabsConfig = std::multimap<hw::BusModule, PabType>;

/// The boards of one unit as an RF path uses them: one type per slot.
struct RfPathModuleConfig
{
    std::unordered_map<hw::BusModule, PdType> pds;
    std::unordered_map<hw::BusModule, AmpType> amps;
    std::unordered_map<hw::BusModule, PabType> pabs;
};

class Config
{
public:
    /// The boards of one unit type.
    struct Hw
    {
        PdsConfig pds;
        AmpsConfig amps;
        PabsConfig pabs;

        /// "2pds(0.0'cdeInternal' 0.0'cdeCombiner' ) 2amps(...) 3pabs(...) ":
        /// per table its size, word and entries; a type outside its
        /// enumeration writes nothing between the quotes.
        std::string Str() const;
    };

    Config() = delete;

    /// The device type that `type` makes as the first unit of a device.
    /// Throws std::out_of_range for a type without one (undefined, the
    /// extension units, the AB family).
    static TypeDevice GetDeviceType(TypeUnit type);
    static Hw GetHwUnit(TypeUnit type);
    /// The detector table of unit `unit` of the device whose unit 0 has
    /// `type`. Throws std::out_of_range when the device has no such unit.
    static PdsConfig GetPdsOfUnit(TypeUnit type, unsigned unit);
    /// Every amplifier of the device with `role`, by unit, bus and module.
    static std::set<UnitBusModule> GetAmpsOfRole(TypeUnit type, amp::Role role);
    /// The device's active pre-amplifier: the lowest pre-amplifier slot of
    /// the unit that carries it. Empty for a device without one. Throws
    /// std::out_of_range as GetDeviceType.
    static std::optional<std::pair<UnitBusModule, AmpType>> GetActivePreAmpOfDevice(TypeUnit type);
    /// Unit number to the default path configuration of its boards; logs
    /// each unit's table sizes at debug level.
    static std::map<unsigned, RfPathModuleConfig> GetDefaultConfigPath(TypeUnit type);
};

struct HwLocalAmpsConfig
{
    static AmpsConfig get(TypeUnit type);
    /// The entries of get() whose role is pre-pre or pre.
    static AmpsConfig getPres(TypeUnit type);
};

struct HwLocalPdsConfig
{
    static PdsConfig get(TypeUnit type);
};

struct HwLocalPabsConfig
{
    static PabsConfig get(TypeUnit type);
};

/// Unit number to unit type: {0: type} but for the first unit of a
/// three-unit device, which gives its two extensions as units 1 and 2.
std::map<unsigned, TypeUnit> GetUnitTypesOfDevice(TypeUnit type);
/// Throws std::out_of_range when the device has no unit `unit`.
TypeUnit GetUnitType(TypeUnit type, unsigned unit);
/// 2 for a three-unit device, else 0. Throws std::out_of_range as
/// Config::GetDeviceType.
unsigned GetUnitOfActivePreAmp(TypeUnit type);
std::map<unsigned, Config::Hw> GetHwDevice(TypeUnit type);
/// One type per slot: the first alternative listed.
RfPathModuleConfig GetConfigPath(Config::Hw const& hw);

/// "freqRange=" with the range's number and name: "freqRange=4(CDE)".
std::string FreqRangeStr(tarvel::vop::vtx::enums::FreqRange range);

} // namespace businesslogic::vtx

/*
 * Turns the shape columns of a unit type's table row into board tables and combines these per unit
 * into answers for a whole device. A device query first expands the type of unit 0 into its units
 * and then builds each unit's tables from that unit's own type. Entries for the same slot keep
 * their insertion order, and GetConfigPath takes the first as the default, so the order of the
 * emplace calls carries meaning. Lookups of a device type or of a unit number throw when there is
 * no match.
 */
#include "config/Config.h"

#include <sstream>

#include "BusinessLog.h"
#include "businesslogic/vtx/StringUtils.h"
#include "config/ProductTypes.h"
#include "helper/Texts.h"

namespace businesslogic::vtx {

namespace {

using product::AmpShape;
using product::PabShape;
using product::PdShape;

product::UnitTypeRow const& rowOf(TypeUnit type)
{
    // Static because the function returns a reference, which must stay valid after the call.
    // Callers can read the columns of a type without a row through this default row and need no
    // null check.
    static const product::UnitTypeRow outside{};
    const product::UnitTypeRow* row = product::unitType(type);
    return row != nullptr ? *row : outside;
}

AmpType getPreAmpType(TypeUnit type)
{
    // Every family but F gets preAmpFG, CDE and AB included. That has no effect for them, since
    // get() uses the result only in the F1, F2 and F4 shapes.
    return product::familyOf(type) == product::Family::F ? AmpType::preAmpF : AmpType::preAmpFG;
}

void addMains(AmpsConfig& table, unsigned count, AmpType type)
{
    // Main amplifiers sit at module 0 of consecutive buses starting at 0: a count of 2 fills 0.0
    // and 1.0.
    for (unsigned bus = 0; bus < count; ++bus) {
        table.emplace(hw::BusModule{bus, 0}, type);
    }
}

// Lists three alternatives for one slot, not three supplies. A multimap keeps equal keys in
// insertion order, so lambda stays first and becomes the default of the path configuration.
void addLambdaAndMeanwell(PabsConfig& table, hw::BusModule const& slot)
{
    table.emplace(slot, PabType::lambda);
    table.emplace(slot, PabType::lambda4Hu);
    table.emplace(slot, PabType::meanwell4Hu);
}

template <typename Type>
void addModuleToString(std::ostream& out, std::multimap<hw::BusModule, Type> const& table, char const* word)
{
    // The number counts entries, not slots: the P2 shape has two slots with three alternatives
    // each and is written as 6.
    out << table.size() << word << '(';
    for (const auto& [slot, type] : table) {
        out << slot << '\'' << tarvel::vop::detail::enumText(type).value_or(std::string_view{}) << "' ";
    }
    out << ") ";
}

template <typename Type>
void addFirstOfEachSlot(std::unordered_map<hw::BusModule, Type>& to, std::multimap<hw::BusModule, Type> const& from)
{
    for (const auto& [slot, type] : from) {
        // try_emplace leaves an existing key alone, so the first alternative of a slot wins. For
        // the D shape, slot 0.0 lists cdeInternal before cdeCombiner and ends up as cdeInternal.
        // Overwriting here would pick the last one instead.
        to.try_emplace(slot, type);
    }
}

} // namespace

AmpsConfig HwLocalAmpsConfig::get(TypeUnit type)
{
    AmpsConfig table;
    const AmpType fgPre = getPreAmpType(type);
    switch (rowOf(type).amps) {
    case AmpShape::C1:
        table.emplace(hw::BusModule{0, 1}, AmpType::preAmpCDE);
        addMains(table, 1, AmpType::mainAmpCDE);
        break;
    case AmpShape::C2:
        table.emplace(hw::BusModule{0, 1}, AmpType::preAmpCDE);
        addMains(table, 2, AmpType::mainAmpCDE);
        break;
    case AmpShape::C4:
        table.emplace(hw::BusModule{0, 1}, AmpType::preAmpCDE);
        addMains(table, 4, AmpType::mainAmpCDE);
        break;
    // Only the pre-amplifier, no main amplifiers: the shape of the second extension unit.
    case AmpShape::CP: table.emplace(hw::BusModule{0, 1}, AmpType::preAmpCDE); break;
    // Both boards are on bus 3, so the main amplifier is entered by hand; addMains would place it
    // on bus 0.
    case AmpShape::F1:
        table.emplace(hw::BusModule{3, 1}, fgPre);
        table.emplace(hw::BusModule{3, 0}, AmpType::mainAmpFG);
        break;
    case AmpShape::F2:
        table.emplace(hw::BusModule{0, 1}, fgPre);
        addMains(table, 2, AmpType::mainAmpFG);
        break;
    // The pre-amplifier shares bus 1 with the second main amplifier here, while F2 has it on bus
    // 0.
    case AmpShape::F4:
        table.emplace(hw::BusModule{1, 1}, fgPre);
        addMains(table, 4, AmpType::mainAmpFG);
        break;
    case AmpShape::none: break;
    }
    return table;
}

AmpsConfig HwLocalAmpsConfig::getPres(TypeUnit type)
{
    // Filtering get() keeps the slot order, which GetActivePreAmpOfDevice relies on to find the
    // lowest slot.
    AmpsConfig pres;
    for (const auto& [slot, ampType] : get(type)) {
        if (AmpHelper::IsRolePrePreOrPre(ampType)) {
            pres.emplace(slot, ampType);
        }
    }
    return pres;
}

PdsConfig HwLocalPdsConfig::get(TypeUnit type)
{
    PdsConfig table;
    switch (rowOf(type).pds) {
    case PdShape::D:
        table.emplace(hw::BusModule{0, 0}, PdType::cdeInternal);
        table.emplace(hw::BusModule{0, 0}, PdType::cdeCombiner);
        break;
    case PdShape::DF0: table.emplace(hw::BusModule{0, 0}, PdType::fg); break;
    case PdShape::DF1: table.emplace(hw::BusModule{1, 0}, PdType::fg); break;
    case PdShape::none: break;
    }
    return table;
}

PabsConfig HwLocalPabsConfig::get(TypeUnit type)
{
    PabsConfig table;
    switch (rowOf(type).pabs) {
    case PabShape::P1: addLambdaAndMeanwell(table, {0, 0}); break;
    case PabShape::P2:
        addLambdaAndMeanwell(table, {0, 0});
        addLambdaAndMeanwell(table, {1, 0});
        break;
    case PabShape::PM: table.emplace(hw::BusModule{0, 0}, PabType::meanwell4Hu); break;
    case PabShape::PR:
        table.emplace(hw::BusModule{0, 0}, PabType::rsp20005Hu);
        table.emplace(hw::BusModule{0, 1}, PabType::rsp20005Hu);
        break;
    case PabShape::none: break;
    }
    return table;
}

std::map<unsigned, TypeUnit> GetUnitTypesOfDevice(TypeUnit type)
{
    // Unit 0 is the given type itself. For VTA930CDE400 the result is 0: VTA930CDE400, 1:
    // VTA930CDE400E1, 2: VTA930CDE400E2. An extension type passed in has no extensions of its own
    // and yields just unit 0.
    std::map<unsigned, TypeUnit> units{{0, type}};
    if (const auto& extensions = rowOf(type).extensions) {
        units.emplace(1, (*extensions)[0]);
        units.emplace(2, (*extensions)[1]);
    }
    return units;
}

TypeUnit GetUnitType(TypeUnit type, unsigned unit)
{
    return GetUnitTypesOfDevice(type).at(unit);
}

TypeDevice Config::GetDeviceType(TypeUnit type)
{
    // Built once from the product table at the first call; the initialisation of a local static is
    // thread-safe and the map is const afterwards. Rows without a device are left out, which is
    // what makes at() throw for them.
    static const std::map<TypeUnit, TypeDevice> devices = [] {
        std::map<TypeUnit, TypeDevice> pairs;
        for (const auto& row : product::unitTypes()) {
            if (row.device) {
                pairs.emplace(row.type, *row.device);
            }
        }
        return pairs;
    }();
    return devices.at(type);
}

unsigned GetUnitOfActivePreAmp(TypeUnit type)
{
    // Throws for a type that makes no device.
    Config::GetDeviceType(type);
    // Units 0 and 1 of a three-unit device also carry a pre-amplifier in their C4 shape, but the
    // active one is in unit 2.
    return rowOf(type).role == product::DeviceRole::threeUnitBase ? 2 : 0;
}

Config::Hw Config::GetHwUnit(TypeUnit type)
{
    return {HwLocalPdsConfig::get(type), HwLocalAmpsConfig::get(type), HwLocalPabsConfig::get(type)};
}

std::map<unsigned, Config::Hw> GetHwDevice(TypeUnit type)
{
    std::map<unsigned, Config::Hw> device;
    for (const auto& [unit, unitType] : GetUnitTypesOfDevice(type)) {
        device.emplace(unit, Config::GetHwUnit(unitType));
    }
    return device;
}

PdsConfig Config::GetPdsOfUnit(TypeUnit type, unsigned unit)
{
    return HwLocalPdsConfig::get(GetUnitType(type, unit));
}

std::set<UnitBusModule> Config::GetAmpsOfRole(TypeUnit type, amp::Role role)
{
    std::set<UnitBusModule> amps;
    for (const auto& [unit, unitType] : GetUnitTypesOfDevice(type)) {
        for (const auto& [slot, ampType] : HwLocalAmpsConfig::get(unitType)) {
            if (AmpHelper::GetRole(ampType) == role) {
                // The unit number is part of the key, so the same slot in two units gives two
                // entries: .0.0.0 and .1.0.0 for the first main amplifiers of a three-unit device.
                amps.emplace(unit, slot);
            }
        }
    }
    return amps;
}

std::optional<std::pair<UnitBusModule, AmpType>> Config::GetActivePreAmpOfDevice(TypeUnit type)
{
    const unsigned unit = GetUnitOfActivePreAmp(type);
    // The table must be that of the unit found above, not of `type`: for VTA930CDE400 this is unit
    // 2 with type VTA930CDE400E2, whose pre-amplifier at 0.1 gives the address .2.0.1.
    const AmpsConfig pres = HwLocalAmpsConfig::getPres(GetUnitType(type, unit));
    if (pres.empty()) {
        return std::nullopt;
    }
    // The multimap is sorted by slot, so begin() is the lowest one; the empty case has to be
    // handled before it is dereferenced.
    return std::pair{UnitBusModule(unit, pres.begin()->first), pres.begin()->second};
}

RfPathModuleConfig GetConfigPath(Config::Hw const& hw)
{
    RfPathModuleConfig config;
    addFirstOfEachSlot(config.pds, hw.pds);
    addFirstOfEachSlot(config.amps, hw.amps);
    addFirstOfEachSlot(config.pabs, hw.pabs);
    return config;
}

std::map<unsigned, RfPathModuleConfig> Config::GetDefaultConfigPath(TypeUnit type)
{
    std::map<unsigned, RfPathModuleConfig> paths;
    for (const auto& [unit, hw] : GetHwDevice(type)) {
        paths.emplace(unit, GetConfigPath(hw));
    }
    for (const auto& [unit, config] : paths) {
        // These sizes count slots, because the alternatives are already reduced to one.
        // VTA930DE400 logs 1 5 2, while Hw::Str() writes 2, 5 and 6 for the same unit.
        KX_BL_LOG(debug, "src/config/Config:GetDefaultConfigPath unit" << dottedNumber(unit) << " pathConfig="
                                                                       << config.pds.size() << " "
                                                                       << config.amps.size() << " "
                                                                       << config.pabs.size());
    }
    return paths;
}

std::string Config::Hw::Str() const
{
    std::ostringstream out;
    addModuleToString(out, pds, "pds");
    addModuleToString(out, amps, "amps");
    addModuleToString(out, pabs, "pabs");
    return out.str();
}

std::string FreqRangeStr(tarvel::vop::vtx::enums::FreqRange range)
{
    return "freqRange=" + valueAndNameE(range);
}

} // namespace businesslogic::vtx

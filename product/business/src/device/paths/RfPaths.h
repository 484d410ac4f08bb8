#pragma once

// What the amplifier and detector tables of an RF path share (the table
// functions and the texts of a refused setting) and the choice of the
// selected path among a device's paths. No state; any thread.

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "BusinessLog.h"
#include "TarvelVop/converter/vtx/enums/AmpRfPathValue.h"
#include "TarvelVop/converter/vtx/enums/AmpType.h"
#include "TarvelVop/converter/vtx/enums/PdRfPathValue.h"
#include "TarvelVop/converter/vtx/enums/PdType.h"
#include "TarvelVop/converter/vtx/structs/BusPotiValue.h"
#include "TarvelVop/converter/vtx/structs/ValueUnsignedWithErrorMessage.h"
#include "UnitBusModule.h"
#include "config/Config.h"
#include "helper/Texts.h"

namespace businesslogic::vtx {

class IDeviceRfPath;

/// "unit: <u> - bus: <b> - module: <m>" of an interface address.
template <typename Address>
std::string unitBusModuleText(Address const& address)
{
    return createStr("unit: ", address.unit, " - bus: ", address.bus, " - module: ", address.module);
}

struct ErrorMessageCreator
{
    /// "<setting> is not supported for <type> at unit: u - bus: b - module: m".
    template <typename Name, typename Type, typename Address>
    static std::string valueNotSupportedForModule(Name const& name, Type const& type, Address const& address)
    {
        return createStr(fixedText<Name, 3>(name), " is not supported for ", fixedText<Type, 3>(type), " at ",
                         unitBusModuleText(address));
    }
};

/// Which array index holds which setting of an amplifier type: mainAmpCDE,
/// preAmpCDE and mainAmpFG have a table; any other type throws
/// std::out_of_range "<type> is not valid!".
std::unordered_map<tarvel::vop::vtx::enums::AmpRfPathValue, unsigned> const& getIndexesForType(
    tarvel::vop::vtx::enums::AmpType type);
/// The same for a detector type: the two CDE types share the offsets'
/// table, fg has the power calibration's; indexes 4 and 5 have no name.
std::unordered_map<tarvel::vop::vtx::enums::PdRfPathValue, unsigned> const& getIndexesForType(
    tarvel::vop::vtx::enums::PdType type);

namespace shared {

/// The type at `key`, or `fallback` when the key is absent.
template <typename T>
T getType(UnitBusModule const& key, std::map<UnitBusModule, T> const& types, T fallback)
{
    auto found = types.find(key);
    return found == types.end() ? fallback : found->second;
}

/// Every key of a values table.
template <typename V>
std::set<UnitBusModule> indexes(std::map<UnitBusModule, V> const& values)
{
    std::set<UnitBusModule> result;
    for (auto const& [key, value] : values) {
        result.insert(key);
    }
    return result;
}

/// The slots of the addresses on `unit`.
std::set<hw::BusModule> indexes(std::set<UnitBusModule> const& addresses, unsigned unit);

/// The entries on `unit`, keyed by their slot.
template <typename V>
std::map<hw::BusModule, V> get(unsigned unit, std::map<UnitBusModule, V> const& values)
{
    std::map<hw::BusModule, V> result;
    for (auto const& [key, value] : values) {
        if (key.unit == unit) {
            result.emplace(key.busModule(), value);
        }
    }
    return result;
}

/// True when every key of `values` has a type; else an error line naming
/// the first that has none ("mismatch of <what> rf path config and types
/// for module <key>"). Keys with a type only are not reported.
template <typename T, typename V>
bool checkForCorrespondingTypesAndValues(std::map<UnitBusModule, T> const& types,
                                         std::map<UnitBusModule, V> const& values, std::string const& what)
{
    for (auto const& [key, value] : values) {
        if (!types.contains(key)) {
            KX_BL_LOG(error, "checkForCorrespondingTypesAndValues mismatch of " << what
                                                                               << " rf path config and types for module "
                                                                               << key);
            return false;
        }
    }
    return true;
}

/// The types of the unit type's default path configuration (the table
/// `table` of each unit's RfPathModuleConfig, units ascending), then the
/// settings of `configs` in order. Nothing is removed first.
template <typename PathConfig, typename T, typename V, typename Table>
void fillTypesAndValues(std::vector<PathConfig> const& configs, tarvel::vop::vtx::enums::TypeUnit unitType,
                        std::map<UnitBusModule, V>& values, std::map<UnitBusModule, T>& types,
                        Table RfPathModuleConfig::*table)
{
    for (auto const& [unit, config] : Config::GetDefaultConfigPath(unitType)) {
        for (auto const& [slot, type] : config.*table) {
            types[UnitBusModule(unit, slot)] = type;
        }
    }
    for (auto const& config : configs) {
        values[UnitBusModule(static_cast<unsigned>(config.unitOfDevice), static_cast<unsigned>(config.bus),
                             static_cast<unsigned>(config.module))] = config.values;
    }
}

/// The array index of setting `name` of the module at `key` (`address` as
/// the caller gave it), or the error text: no type ("Can not get module
/// type at ..."), or no settings, no table for the type or no such setting
/// in it (valueNotSupportedForModule).
template <typename Type, typename Name, typename V, typename Address>
std::variant<unsigned, std::string> settingIndex(UnitBusModule const& key, Address const& address, Name name,
                                                 std::map<UnitBusModule, Type> const& types,
                                                 std::map<UnitBusModule, V> const& values)
{
    auto const type = getType(key, types, Type::undefined);
    if (type == Type::undefined) {
        return "Can not get module type at " + unitBusModuleText(address) + ". Module probably not existing?";
    }
    if (values.contains(key)) {
        try {
            auto const& table = getIndexesForType(type);
            if (auto const found = table.find(name); found != table.end()) {
                return found->second;
            }
        } catch (std::out_of_range const&) {
            // A type without a table supports no setting.
        }
    }
    return ErrorMessageCreator::valueNotSupportedForModule(name, type, address);
}

/// Sets one setting; the error text of settingIndex, empty when set.
template <typename Type, typename Name, typename V, typename Address>
std::string valueSet(UnitBusModule const& key, Address const& address, Name name, unsigned value,
                     std::map<UnitBusModule, Type> const& types, std::map<UnitBusModule, V>& values)
{
    auto const index = settingIndex(key, address, name, types, values);
    if (auto const* error = std::get_if<std::string>(&index)) {
        return *error;
    }
    values.at(key)[std::get<unsigned>(index)] = value;
    return {};
}

/// One setting, or value 0 and the error text of settingIndex.
template <typename Type, typename Name, typename V, typename Address>
tarvel::vop::vtx::structs::ValueUnsignedWithErrorMessage valueGet(UnitBusModule const& key, Address const& address,
                                                                  Name name, std::map<UnitBusModule, Type> const& types,
                                                                  std::map<UnitBusModule, V> const& values)
{
    auto const index = settingIndex(key, address, name, types, values);
    if (auto const* error = std::get_if<std::string>(&index)) {
        return {0, *error};
    }
    return {values.at(key)[std::get<unsigned>(index)], {}};
}

/// Forgets the module at `key`; true when it had settings.
template <typename Type, typename V>
bool remove(UnitBusModule const& key, std::map<UnitBusModule, Type>& types, std::map<UnitBusModule, V>& values)
{
    types.erase(key);
    return values.erase(key) > 0;
}

/// The published form of a table: one record per module in address order.
template <typename PathConfig, typename V>
std::vector<PathConfig> configs(std::map<UnitBusModule, V> const& values)
{
    std::vector<PathConfig> result;
    result.reserve(values.size());
    for (auto const& [key, settings] : values) {
        result.push_back({key.unit, key.bus, key.module, settings});
    }
    return result;
}

} // namespace shared

/// The selected paths, ordered by number and, for equal numbers, in the
/// order of `paths` (the collection's creation order).
std::vector<IDeviceRfPath*> GetSelectedRfPaths(std::vector<IDeviceRfPath*> const& paths);
/// The selected path with the lowest number; null (and a debug line) when
/// none is selected.
IDeviceRfPath* GetSelectedRfPath(std::vector<IDeviceRfPath*> const& paths);

/// `unit`'s PABs of `path` by bus: what a unit's power-supply step gets.
std::vector<tarvel::vop::vtx::structs::BusPotiValue> PabPotiValues(IDeviceRfPath const& path, unsigned unit);

} // namespace businesslogic::vtx

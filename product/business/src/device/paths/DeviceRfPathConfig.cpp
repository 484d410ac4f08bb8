// The path's module configuration: the detector and amplifier tables'
// filling, the PAB table, the active detector and pre-amplifier, the
// module summary and the external switch unit's positions.

#include <limits>
#include <optional>
#include <sstream>

#include "BusinessLog.h"
#include "IBusiness.h"
#include "config/Config.h"
#include "device/DeviceMaster.h"
#include "device/paths/DeviceRfPath.h"
#include "device/paths/DeviceRfPathAmps.h"
#include "device/paths/DeviceRfPathPds.h"
#include "helper/Texts.h"
#include "unit/IUnit.h"
#include "unit/hw/AmpsOld.h"
#include "unit/hw/HwOld.h"
#include "unit/hw/IAmpBase.h"
#include "unit/hw/IUnitHw.h"
#include "unit/hw/amps/IAmpPre.h"
#include "unit/hw/amps/IAmps.h"

namespace businesslogic::vtx {

using tarvel::vop::vtx::enums::FreqRange;
using tarvel::vop::vtx::structs::PathConfigPab;
using tarvel::vop::vtx::structs::UnitBusModulePd;
using tarvel::vop::vtx::structs::UnitBusPab;

namespace {

// Upper limit for interface numbers before they are cast to unsigned for the tables.
constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();

/// "{a, b, c}".
template <typename Values>
std::string braced(Values const& values)
{
    std::ostringstream os;
    os << "{";
    // Empty before the first value only, so 1 and 2 give "{1, 2}" and an empty row gives "{}".
    char const* separator = "";
    for (auto const& value : values) {
        os << separator << value;
        separator = ", ";
    }
    os << "}";
    return os.str();
}

template <typename Config>
std::string moduleText(Config const& config)
{
    return createStr("unitOfDevice: ", config.unitOfDevice, " - bus: ", config.bus, " - module: ", config.module,
                     " - values: ", braced(config.values));
}

std::string pabText(PathConfigPab const& pab)
{
    return createStr("unitOfDevice: ", pab.unitOfDevice, " - bus: ", pab.bus, " - poti: ", pab.poti);
}

// `text` turns one entry into a string. moduleText is a template, so callers wrap it in a lambda;
// pabText can be passed directly.
template <typename Configs, typename Text>
std::string listText(Configs const& configs, Text text)
{
    std::vector<std::string> items;
    for (auto const& config : configs) {
        items.push_back(text(config));
    }
    return "{" + String::Join(items, ", ") + "}";
}

/// The table key of a PAB of the interface (module 0); none when a field
/// is beyond 32 bits, so that it never aliases another PAB.
std::optional<UnitBusModule> pabKey(std::uint64_t unit, std::uint64_t bus)
{
    // Without this check unit 4294967296 would be cut to 0 and address a PAB of unit 0.
    if (unit > kMax32 || bus > kMax32) {
        return std::nullopt;
    }
    return UnitBusModule(static_cast<unsigned>(unit), static_cast<unsigned>(bus), 0);
}

} // namespace

// Takes over explicit settings for detectors, amplifiers and PABs. PABs are merged into the table:
// an entry with the same key is overwritten, the others stay.
void DeviceRfPath::InitConfig(std::vector<tarvel::vop::vtx::structs::PathConfigPd> const& pds,
                              std::vector<tarvel::vop::vtx::structs::PathConfigAmp> const& amps,
                              std::vector<PathConfigPab> const& pabs)
{
    KX_BL_LOG(info, "InitConfig " << IdStr() << " " << pds.size() << " pds: "
                                  << listText(pds, [](auto const& c) { return moduleText(c); }));
    KX_BL_LOG(info, "InitConfig " << IdStr() << " " << amps.size() << " amps: "
                                  << listText(amps, [](auto const& c) { return moduleText(c); }));
    KX_BL_LOG(info, "InitConfig " << IdStr() << " " << pabs.size() << " pabs: " << listText(pabs, pabText));
    auto const unitType = Ifs().GetUnit().GetType();
    m_pds->fill(pds, unitType);
    m_amps->fill(amps, unitType);
    for (auto const& pab : pabs) {
        // An entry that does not fit is logged and skipped; the remaining ones are still taken.
        if (auto const key = pabKey(pab.unitOfDevice, pab.bus); key && pab.poti <= kMax32) {
            m_pabs[*key] = static_cast<unsigned>(pab.poti);
        } else {
            KX_BL_LOG(error, "InitConfig " << IdStr() << " " << pabText(pab) << " does not fit 32 bits");
        }
    }
    // Has to come after m_pds is filled, because the active detector is picked from that table.
    InitActivePd();
}

// Replaces the modules unit by unit; units that are not in the map keep theirs.
void DeviceRfPath::SetConfig(std::map<unsigned, RfPathModuleConfig> const& configs)
{
    for (auto const& [unit, config] : configs) {
        SetConfig(unit, config);
    }
}

// Replaces all modules of one unit by the given ones with default values. Settings made earlier
// for this unit are lost, even for a module that is in the new configuration too. The tables are
// published at several steps on the way, so receivers see intermediate states, for example a unit
// without amplifiers.
void DeviceRfPath::SetConfig(unsigned unit, RfPathModuleConfig const& config)
{
    // Iterates over a copy, because remove erases from the very table that get() refers to. The
    // two loops below copy for the same reason.
    for (auto const& [key, values] : IDeviceRfPathPds::Table(m_pds->get())) {
        if (key.unit == unit) {
            m_pds->remove(UnitBusModulePd{key.unit, key.bus, key.module});
        }
    }
    for (auto const& [key, values] : IDeviceRfPathAmps::Table(m_amps->get())) {
        if (key.unit == unit) {
            m_amps->remove(tarvel::vop::vtx::structs::UnitBusModule{key.unit, key.bus, key.module});
        }
    }
    for (auto const& [key, poti] : PabTable(m_pabs)) {
        if (key.unit == unit) {
            PabRemove(UnitBusPab{key.unit, key.bus});
        }
    }
    // Defaults come after the removal, otherwise the loops above would delete the new entries
    // again.
    m_pds->fillDefault(unit, config.pds);
    m_amps->fillDefault(unit, config.amps);
    auto const range = GetFreqRange();
    // F and FG start at 895, every other range, undefined included, at 437.
    unsigned const defaultPoti = range == FreqRange::F || range == FreqRange::FG ? 895 : 437;
    std::string summary;
    for (auto const& [slot, type] : config.pabs) {
        summary += createStr("pab<", slot, ", ", fixedText<tarvel::vop::vtx::enums::PabType, 3>(type), "> ",
                             defaultPoti, "(poti) ");
        m_pabs[UnitBusModule(unit, slot)] = defaultPoti;
    }
    KX_BL_LOG(info, "SetConfig " << IdStr() << " unit " << unit << ": " << summary);
    // Needed here because the loop writes to m_pabs directly, without publishing.
    PabsUpdate_();
}

void DeviceRfPath::PabAdd(UnitBusPab const& pab)
{
    KX_BL_LOG(info, "PabAdd " << IdStr() << " unit: " << pab.unit << " - bus: " << pab.bus);
    auto const key = pabKey(pab.unit, pab.bus);
    if (!key) {
        KX_BL_LOG(error, "PabAdd " << IdStr() << " unit or bus does not fit 32 bits");
        return;
    }
    // An assignment, so a PAB that is already in the table falls back to 0 as well.
    m_pabs[*key] = 0;
    PabsUpdate_();
}

// An unknown PAB is no error: nothing is erased, and the unchanged table is published again.
void DeviceRfPath::PabRemove(UnitBusPab const& pab)
{
    KX_BL_LOG(info, "PabRemove " << IdStr() << " unit: " << pab.unit << " - bus: " << pab.bus);
    if (auto const key = pabKey(pab.unit, pab.bus)) {
        m_pabs.erase(*key);
    }
    PabsUpdate_();
}

void DeviceRfPath::PabPotiSet(PathConfigPab const& pab)
{
    auto const key = pabKey(pab.unitOfDevice, pab.bus);
    // A key beyond 32 bits is treated like an unknown PAB, so the one check below covers both
    // cases. PabPotiSet never creates an entry; that takes PabAdd, InitConfig or SetConfig.
    auto const found = key ? m_pabs.find(*key) : m_pabs.end();
    if (found == m_pabs.end()) {
        KX_BL_LOG(error, "PabPotiSet " << IdStr() << " no instance for " << pabText(pab));
        return;
    }
    // A cut value would set the potentiometer to an unrelated setting.
    if (pab.poti > kMax32) {
        KX_BL_LOG(error, "PabPotiSet " << IdStr() << " " << *key << " value " << pab.poti << " does not fit 32 bits");
        return;
    }
    auto const poti = static_cast<unsigned>(pab.poti);
    // Logged before the assignment, while found->second still holds the old setting.
    KX_BL_LOG(info, "PabPotiSet " << IdStr() << " " << *key << " "
                                  << changedFromTo(std::to_string(found->second), std::to_string(poti)));
    found->second = poti;
    PabsUpdate_();
}

// Sends the complete table in key order, not just the change. Methods that alter m_pabs call it
// once their change is done.
void DeviceRfPath::PabsUpdate_() const
{
    std::vector<PathConfigPab> pabs;
    pabs.reserve(m_pabs.size());
    for (auto const& [key, poti] : m_pabs) {
        pabs.push_back({key.unit, key.bus, poti});
    }
    m_signals.pabs(pabs);
}

std::map<hw::BusModule, unsigned> DeviceRfPath::Pabs(unsigned unit) const
{
    std::map<hw::BusModule, unsigned> result;
    for (auto const& [key, poti] : m_pabs) {
        if (key.unit == unit) {
            // Reported with module 0, since the interface addresses a PAB by unit and bus alone.
            result[hw::BusModule{key.bus, 0}] = poti;
        }
    }
    return result;
}

std::set<UnitBusModule> DeviceRfPath::PabIndexes_() const
{
    std::set<UnitBusModule> result;
    for (auto const& [key, poti] : m_pabs) {
        result.insert(key);
    }
    return result;
}

std::set<unsigned> DeviceRfPath::PabIndexes(unsigned unit) const
{
    std::set<unsigned> buses;
    for (auto const& key : PabIndexes_()) {
        if (key.unit == unit) {
            buses.insert(key.bus);
        }
    }
    return buses;
}

// Only the presence of an entry counts, so a PAB with setting 0 is needed too.
bool DeviceRfPath::PabNeeded(unsigned unit, unsigned bus) const
{
    return PabIndexes(unit).contains(bus);
}

// Makes the first detector in key order the active one. Without detectors it logs an error and
// leaves the signal's value as it was.
void DeviceRfPath::InitActivePd()
{
    auto const detectors = m_pds->indexes();
    if (detectors.empty()) {
        KX_BL_LOG(error, "InitActivePd " << IdStr() << " no pds");
        return;
    }
    auto const& first = *detectors.begin();
    KX_BL_LOG(info, "InitActivePd " << IdStr() << " pd" << first);
    m_signals.activePd = tarvel::vop::vtx::structs::UnitBusModule{first.unit, first.bus, first.module};
}

// Takes the address that Config names for the unit type and does not compare it with the amplifier
// table. Without such an address the signal keeps its value.
void DeviceRfPath::InitActivePreAmp(tarvel::vop::vtx::enums::TypeUnit unitType)
{
    auto const active = Config::GetActivePreAmpOfDevice(unitType);
    if (!active) {
        KX_BL_LOG(error, "InitActivePreAmp " << IdStr() << " no active preAmp in device="
                                             << (fixedText<tarvel::vop::vtx::enums::TypeUnit, 3>(unitType)));
        return;
    }
    auto const& address = active->first;
    KX_BL_LOG(info, "InitActivePreAmp " << IdStr() << " amp=" << address);
    m_signals.activePreAmp = tarvel::vop::vtx::structs::UnitBusModule{address.unit, address.bus, address.module};
}

// Looks up the active pre-amplifier in the device's own unit. The result is nullptr for any unit
// other than 0 and for a slot without a pre-amplifier, so callers must check it.
IAmpPre* DeviceRfPath::activePreAmp()
{
    auto const active = m_signals.activePreAmp.value();
    if (active.unit != 0) {
        KX_BL_LOG(error, "activePreAmp is not implemented for external units atm!");
        return nullptr;
    }
    UnitBusModule const address(active);
    IAmpPre* preAmp = Ifs().GetUnit().hw().amps().getPre(address.busModule());
    if (preAmp == nullptr) {
        KX_BL_LOG(error, "activePreAmp amp" << address << " unavailable");
    }
    return preAmp;
}

// Unlike activePreAmp it searches the units of the master, so a unit other than 0 can be found as
// well. An unknown unit and a missing amplifier both end in nullptr and the same log line.
IAmpBase* DeviceRfPath::GetActivePreAmpOld()
{
    auto const active = m_signals.activePreAmp.value();
    UnitBusModule const address(active);
    IAmpBase* preAmp = nullptr;
    // Compared in the interface's own width, so that a number too large for the key cannot match
    // another unit after being cut.
    if (active.unit <= kMax32) {
        auto const& units = Master().Units();
        if (auto const found = units.find(address.unit); found != units.end()) {
            preAmp = found->second.get().GetHw().GetAmps().GetAmpBase(address.busModule());
        }
    }
    if (preAmp == nullptr) {
        KX_BL_LOG(error, "GetActivePreAmpOld amp" << address << " unavailable");
    }
    return preAmp;
}

// Lists the slots of one unit with their counts. A unit with only two PABs, on buses 2 and 5,
// gives "0pds() 0amps() 2pabs(.2 .5 )".
std::string DeviceRfPath::ConfigStr(unsigned unit) const
{
    auto const detectors = m_pds->indexes(unit);
    auto const amplifiers = m_amps->indexes(unit);
    auto const pabs = PabIndexes(unit);
    std::ostringstream os;
    os << detectors.size() << "pds(";
    for (auto const& slot : detectors) {
        os << slot << " ";
    }
    os << ") " << amplifiers.size() << "amps(";
    for (auto const& slot : amplifiers) {
        os << slot << " ";
    }
    os << ") " << pabs.size() << "pabs(";
    for (auto const bus : pabs) {
        os << "." << bus << " ";
    }
    os << ")";
    return os.str();
}

} // namespace businesslogic::vtx

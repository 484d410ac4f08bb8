/*
 * Keeps the amplifier type and the row of setting values for each unit and module slot, and sends
 * the whole table out through a signal when it changes. Types and values lie in two maps under the
 * same key, so filling and removing have to touch both. The map handling is done by templates in
 * the shared namespace; the methods here add the defaults, the logging and the publishing. remove
 * and valueSet publish only after success, while fillDefault and fill publish in either case.
 */
#include "device/paths/DeviceRfPathAmps.h"

#include <stdexcept>

#include "BusinessLog.h"
#include "device/paths/RfPaths.h"

namespace businesslogic::vtx {

using tarvel::vop::vtx::enums::AmpRfPathValue;
using tarvel::vop::vtx::enums::AmpType;
using tarvel::vop::vtx::structs::ValueUnsignedWithErrorMessage;

// Gives the position of each named setting in the value row of one amplifier type. The maps are
// function statics, so the returned reference stays valid until the program exits. A type without
// a map, such as preAmpF or preAmpFG, throws std::out_of_range.
std::unordered_map<AmpRfPathValue, unsigned> const& getIndexesForType(AmpType type)
{
    static std::unordered_map<AmpRfPathValue, unsigned> const mainCde{{AmpRfPathValue::potiCurrDrain, 0},
                                                                      {AmpRfPathValue::potiCurrGate, 1},
                                                                      {AmpRfPathValue::potiVoltPreDrv, 2},
                                                                      {AmpRfPathValue::potiThrCntrl, 3}};
    // Shares index 3 for potiThrCntrl with the main amplifier, so both CDE types can start from
    // the same default row: 1023 at index 3, and 0 at index 5 for dacThrPwrLim.
    static std::unordered_map<AmpRfPathValue, unsigned> const preCde{{AmpRfPathValue::potiThrCntrl, 3},
                                                                     {AmpRfPathValue::dacThrPwrLim, 5}};
    static std::unordered_map<AmpRfPathValue, unsigned> const mainFg{{AmpRfPathValue::dacVGPre, 0},
                                                                     {AmpRfPathValue::dacIDMaxOffset, 1},
                                                                     {AmpRfPathValue::dacTempTest, 2}};
    switch (type) {
    case AmpType::mainAmpCDE:
        return mainCde;
    case AmpType::preAmpCDE:
        return preCde;
    case AmpType::mainAmpFG:
        return mainFg;
    default:
        throw std::out_of_range(fixedText<AmpType, 3>(type) + " is not valid!");
    }
}

IDeviceRfPathAmps::Values const& getCdeDefaultValues()
{
    static IDeviceRfPathAmps::Values const values{1023, 173, 0, 1023, 0, 0, 0};
    return values;
}

IDeviceRfPathAmps::Values const& getFgMainDefaultValues()
{
    // Read with the mainAmpFG indexes this means dacVGPre 3617, dacIDMaxOffset 2048 and
    // dacTempTest 4095; the other four places have no name.
    static IDeviceRfPathAmps::Values const values{3617, 2048, 4095, 0, 0, 0, 0};
    return values;
}

DeviceRfPathAmps::DeviceRfPathAmps(AmpConfigSignal& config) : m_config(config) {}

void DeviceRfPathAmps::fillDefault(unsigned unit, std::unordered_map<hw::BusModule, AmpType> const& modules)
{
    for (auto const& [slot, type] : modules) {
        UnitBusModule const key(unit, slot);
        m_types[key] = type;
        switch (type) {
        case AmpType::preAmpCDE:
        case AmpType::mainAmpCDE:
            m_values[key] = getCdeDefaultValues();
            break;
        case AmpType::preAmpF:
        case AmpType::preAmpFG:
            m_values[key] = Values{};
            break;
        case AmpType::mainAmpFG:
            m_values[key] = getFgMainDefaultValues();
            break;
        // Any other type is recorded in m_types only. indexes() and needed() read m_values, so
        // they do not report such a module unless a row was there before.
        default:
            break;
        }
        KX_BL_LOG(info, "fillDefault path settings for " << (fixedText<AmpType, 3>(type)) << " " << slot << " at unit "
                                                         << unit);
    }
    // One call after the loop, so receivers get a single complete table instead of one per module.
    update();
}

bool DeviceRfPathAmps::fill(std::vector<tarvel::vop::vtx::structs::PathConfigAmp> const& configs,
                            tarvel::vop::vtx::enums::TypeUnit unitType)
{
    // The member pointer selects the amplifier part of a unit type's module configuration for the
    // shared template.
    shared::fillTypesAndValues(configs, unitType, m_values, m_types, &RfPathModuleConfig::amps);
    // The check only decides the return value; the table is published even when it is false.
    bool const ok = shared::checkForCorrespondingTypesAndValues(m_types, m_values, "amp");
    update();
    return ok;
}

std::set<UnitBusModule> DeviceRfPathAmps::indexes() const
{
    return shared::indexes(m_values);
}

std::set<hw::BusModule> DeviceRfPathAmps::indexes(unsigned unit) const
{
    return shared::indexes(indexes(), unit);
}

bool DeviceRfPathAmps::remove(tarvel::vop::vtx::structs::UnitBusModule const& address)
{
    KX_BL_LOG(info, "remove remove rf path amp " << unitBusModuleText(address));
    bool const removed = shared::remove(UnitBusModule(address), m_types, m_values);
    if (removed) {
        update();
    }
    return removed;
}

std::map<hw::BusModule, IDeviceRfPathAmps::Values> DeviceRfPathAmps::get(unsigned unit) const
{
    return shared::get(unit, m_values);
}

bool DeviceRfPathAmps::needed(unsigned unit) const
{
    return !indexes(unit).empty();
}

std::string DeviceRfPathAmps::valueSet(tarvel::vop::vtx::structs::UnitBusModule const& address, AmpRfPathValue name,
                                       unsigned value)
{
    // An empty error text means success, and only then is the table sent out.
    auto error = shared::valueSet(UnitBusModule(address), address, name, value, m_types, m_values);
    if (error.empty()) {
        update();
    }
    return error;
}

ValueUnsignedWithErrorMessage DeviceRfPathAmps::valueGet(tarvel::vop::vtx::structs::UnitBusModule const& address,
                                                         AmpRfPathValue name) const
{
    return shared::valueGet(UnitBusModule(address), address, name, m_types, m_values);
}

void DeviceRfPathAmps::update() const
{
    m_config(shared::configs<tarvel::vop::vtx::structs::PathConfigAmp>(m_values));
}

} // namespace businesslogic::vtx

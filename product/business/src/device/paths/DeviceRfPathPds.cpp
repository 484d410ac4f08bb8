/*
 * Keeps two maps under the same unit, bus and module key, one with the detector's type and one
 * with its values, and sends the whole table through the config signal after a change. Adding a
 * detector writes both maps, with defaults chosen by type; reading, setting and removing are left
 * to the shared helpers, which get the same maps. m_updatesEnabled links fillDefault and add, so
 * that a batch is sent once rather than per detector. Nothing here takes a lock.
 */
#include "device/paths/DeviceRfPathPds.h"

#include <stdexcept>

#include "BusinessLog.h"
#include "device/paths/RfPaths.h"

namespace businesslogic::vtx {

using tarvel::vop::vtx::enums::PdRfPathValue;
using tarvel::vop::vtx::enums::PdType;
using tarvel::vop::vtx::structs::UnitBusModulePd;
using tarvel::vop::vtx::structs::ValueUnsignedWithErrorMessage;

namespace {

UnitBusModule keyOf(UnitBusModulePd const& address)
{
    return {static_cast<unsigned>(address.unit), static_cast<unsigned>(address.bus),
            static_cast<unsigned>(address.module)};
}

} // namespace

// Gives the value names of a detector family their numbers, 0 to 3. Names of the other family are
// absent, so a lookup has to cope with a missing entry. The maps are static, so the returned
// reference stays valid after the call. A type of neither family throws std::out_of_range, whereas
// add() answers it with false.
std::unordered_map<PdRfPathValue, unsigned> const& getIndexesForType(PdType type)
{
    static std::unordered_map<PdRfPathValue, unsigned> const cde{{PdRfPathValue::potiFwdOffset0, 0},
                                                                 {PdRfPathValue::potiFwdOffset1, 1},
                                                                 {PdRfPathValue::potiRflOffset0, 2},
                                                                 {PdRfPathValue::potiRflOffset1, 3}};
    static std::unordered_map<PdRfPathValue, unsigned> const fg{{PdRfPathValue::potiVlPwrC0, 0},
                                                                {PdRfPathValue::potiVlPwrC1, 1},
                                                                {PdRfPathValue::potiReflPwrC0, 2},
                                                                {PdRfPathValue::potiReflPwrC1, 3}};
    switch (type) {
    case PdType::cdeInternal:
    case PdType::cdeCombiner:
        return cde;
    case PdType::fg:
        return fg;
    default:
        throw std::out_of_range(fixedText<PdType, 3>(type) + " is not valid!");
    }
}

IDeviceRfPathPds::Values const& getDefaultPotiValuesCde()
{
    static IDeviceRfPathPds::Values const values{0, 0, 1023, 1023, 0, 0};
    return values;
}

// Equal to the cde numbers but a separate table, so a change to one family leaves the other alone.
IDeviceRfPathPds::Values const& getDefaultPotiValuesFg()
{
    static IDeviceRfPathPds::Values const values{0, 0, 1023, 1023, 0, 0};
    return values;
}

DeviceRfPathPds::DeviceRfPathPds(PdConfigSignal& config) : m_config(config) {}

bool DeviceRfPathPds::add(UnitBusModulePd const& address, PdType type)
{
    KX_BL_LOG(info, "add add rf path " << (fixedText<PdType, 3>(type)) << " " << unitBusModuleText(address));
    UnitBusModule const key = keyOf(address);
    m_types[key] = type;
    Values const* defaults = nullptr;
    switch (type) {
    case PdType::fg:
        defaults = &getDefaultPotiValuesFg();
        break;
    case PdType::cdeInternal:
    case PdType::cdeCombiner:
        defaults = &getDefaultPotiValuesCde();
        break;
    default:
        KX_BL_LOG(error, "add unknown pd type " << (fixedText<PdType, 3>(type)));
        return false;
    }
    // Adding an address that is already present resets its values to the defaults of the given
    // type; values set earlier are lost.
    m_values[key] = *defaults;
    if (m_updatesEnabled) {
        update();
    }
    return true;
}

bool DeviceRfPathPds::fillDefault(unsigned unit, std::unordered_map<hw::BusModule, PdType> const& detectors)
{
    // Switches publishing off for its lifetime. The destructor also runs when add() throws;
    // without it, later single adds would stay unpublished. It sets the flag to true rather than
    // back to its former state, so batches must not be nested.
    struct Batch
    {
        bool& enabled;
        explicit Batch(bool& flag) : enabled(flag) { enabled = false; }
        ~Batch() { enabled = true; }
    };
    bool ok = true;
    {
        Batch const batch(m_updatesEnabled);
        for (auto const& [slot, type] : detectors) {
            // add() comes first so that one unknown type does not keep the remaining detectors
            // from being added.
            ok = add(UnitBusModulePd{unit, slot.bus, slot.module}, type) && ok;
        }
    }
    // Nothing is sent after a failure, but the detectors added successfully stay in the table and
    // go out with the next update().
    if (!ok) {
        return false;
    }
    // One signal for the batch: three detectors cause one publication instead of three.
    update();
    return true;
}

bool DeviceRfPathPds::fill(std::vector<tarvel::vop::vtx::structs::PathConfigPd> const& configs,
                           tarvel::vop::vtx::enums::TypeUnit unitType)
{
    shared::fillTypesAndValues(configs, unitType, m_values, m_types, &RfPathModuleConfig::pds);
    bool const ok = shared::checkForCorrespondingTypesAndValues(m_types, m_values, "pd");
    // Sent whatever the check found, so listeners get the table even when the caller gets false.
    update();
    return ok;
}

std::set<UnitBusModule> DeviceRfPathPds::indexes() const
{
    return shared::indexes(m_values);
}

std::set<hw::BusModule> DeviceRfPathPds::indexes(unsigned unit) const
{
    return shared::indexes(indexes(), unit);
}

bool DeviceRfPathPds::remove(UnitBusModulePd const& address)
{
    KX_BL_LOG(info, "remove remove rf path pd " << unitBusModuleText(address));
    bool const removed = shared::remove(keyOf(address), m_types, m_values);
    // A removal that found nothing raises no signal.
    if (removed) {
        update();
    }
    return removed;
}

std::map<hw::BusModule, IDeviceRfPathPds::Values> DeviceRfPathPds::get(unsigned unit) const
{
    return shared::get(unit, m_values);
}

std::string DeviceRfPathPds::valueSet(UnitBusModulePd const& address, PdRfPathValue name, unsigned value)
{
    auto error = shared::valueSet(keyOf(address), address, name, value, m_types, m_values);
    // An empty text means success. On an error the table is not published and the helper's text
    // goes to the caller unchanged.
    if (error.empty()) {
        update();
    }
    return error;
}

ValueUnsignedWithErrorMessage DeviceRfPathPds::valueGet(UnitBusModulePd const& address, PdRfPathValue name) const
{
    return shared::valueGet(keyOf(address), address, name, m_types, m_values);
}

void DeviceRfPathPds::update() const
{
    // Builds a new list from the values on each call; the types are not passed along. m_config is
    // a reference, which lets this const method raise the signal.
    m_config(shared::configs<tarvel::vop::vtx::structs::PathConfigPd>(m_values));
}

} // namespace businesslogic::vtx

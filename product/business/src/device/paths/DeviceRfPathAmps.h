/*
 * Declares the amplifier table of an RF path, which holds a type and a row of values per unit and
 * module slot. Changes go through the overriding methods, which publish the whole table as a list
 * of PathConfigAmp; get without arguments and types give direct read access to the maps.
 */
#pragma once

#include <unordered_map>

#include "device/paths/IDeviceRfPathAmps.h"
#include "tarvel/system/Signals.h"

namespace businesslogic::vtx {

using AmpConfigSignal = tarvel::system::signals::signal<std::vector<tarvel::vop::vtx::structs::PathConfigAmp>>;

/// 1023, 173, 0, 1023, 0, 0, 0.
IDeviceRfPathAmps::Values const& getCdeDefaultValues();
/// 3617, 2048, 4095, 0, 0, 0, 0.
IDeviceRfPathAmps::Values const& getFgMainDefaultValues();

class DeviceRfPathAmps : public IDeviceRfPathAmps
{
public:
    /// `config` is the path's signal; it must outlive the table.
    explicit DeviceRfPathAmps(AmpConfigSignal& config);

    void fillDefault(unsigned unit, std::unordered_map<hw::BusModule, AmpType> const& modules) override;
    bool fill(std::vector<tarvel::vop::vtx::structs::PathConfigAmp> const& configs,
              tarvel::vop::vtx::enums::TypeUnit unitType) override;
    std::set<UnitBusModule> indexes() const override;
    std::set<hw::BusModule> indexes(unsigned unit) const override;
    bool remove(tarvel::vop::vtx::structs::UnitBusModule const& address) override;
    // Returns the live map, not a copy. A caller that removes entries while it iterates must copy
    // the map first, because erasing an entry invalidates the iterator on it.
    Table const& get() const override { return m_values; }
    std::map<hw::BusModule, Values> get(unsigned unit) const override;
    bool needed(unsigned unit) const override;
    std::string valueSet(tarvel::vop::vtx::structs::UnitBusModule const& address, AmpRfPathValue name,
                         unsigned value) override;
    tarvel::vop::vtx::structs::ValueUnsignedWithErrorMessage valueGet(
        tarvel::vop::vtx::structs::UnitBusModule const& address, AmpRfPathValue name) const override;

    /// Publishes the whole table (also an empty one), in address order.
    void update() const;
    /// The module types, for reading.
    std::map<UnitBusModule, AmpType> const& types() const { return m_types; }

private:
    AmpConfigSignal& m_config;
    Table m_values;
    // Goes with m_values under the same keys; fill reports whether the two correspond.
    std::map<UnitBusModule, AmpType> m_types;
};

} // namespace businesslogic::vtx

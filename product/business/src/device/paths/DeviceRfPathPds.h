#pragma once

#include <unordered_map>

#include "device/paths/IDeviceRfPathPds.h"
#include "tarvel/system/Signals.h"

namespace businesslogic::vtx {

using PdConfigSignal = tarvel::system::signals::signal<std::vector<tarvel::vop::vtx::structs::PathConfigPd>>;

/// 0, 0, 1023, 1023, 0, 0 for both families.
IDeviceRfPathPds::Values const& getDefaultPotiValuesCde();
IDeviceRfPathPds::Values const& getDefaultPotiValuesFg();

class DeviceRfPathPds : public IDeviceRfPathPds
{
public:
    /// `config` is the path's signal; it must outlive the table.
    explicit DeviceRfPathPds(PdConfigSignal& config);

    bool fillDefault(unsigned unit, std::unordered_map<hw::BusModule, PdType> const& detectors) override;
    bool fill(std::vector<tarvel::vop::vtx::structs::PathConfigPd> const& configs,
              tarvel::vop::vtx::enums::TypeUnit unitType) override;
    std::set<UnitBusModule> indexes() const override;
    std::set<hw::BusModule> indexes(unsigned unit) const override;
    bool add(tarvel::vop::vtx::structs::UnitBusModulePd const& address, PdType type) override;
    bool remove(tarvel::vop::vtx::structs::UnitBusModulePd const& address) override;
    Table const& get() const override { return m_values; }
    std::map<hw::BusModule, Values> get(unsigned unit) const override;
    std::string valueSet(tarvel::vop::vtx::structs::UnitBusModulePd const& address, PdRfPathValue name,
                         unsigned value) override;
    tarvel::vop::vtx::structs::ValueUnsignedWithErrorMessage valueGet(
        tarvel::vop::vtx::structs::UnitBusModulePd const& address, PdRfPathValue name) const override;

    /// Publishes the whole table (also an empty one), in address order.
    void update() const;
    std::map<UnitBusModule, PdType> const& types() const { return m_types; }

private:
    PdConfigSignal& m_config;
    Table m_values;
    std::map<UnitBusModule, PdType> m_types;
    /// False while fillDefault adds a batch that it publishes once.
    bool m_updatesEnabled = true;
};

} // namespace businesslogic::vtx

#pragma once

#include <string>
#include <vector>

#include "TarvelVop/converter/vtx/enums/OperatingClass.h"
#include "TarvelVop/converter/vtx/enums/OutputMode.h"
#include "TarvelVop/converter/vtx/structs/BusPotiValue.h"
#include "TarvelVop/converter/vtx/structs/RfOnMainAmpsAmpConfig.h"
#include "TarvelVop/converter/vtx/structs/RfOnMainAmpsPdConfig.h"
#include "TarvelVop/converter/vtx/structs/RfOnPreAmps.h"

namespace businesslogic::vtx {

/// The old generation's RF steps of one unit: the local unit's own sequence
/// or the representative of a unit in another process, so the device runs
/// each step on all its units at once through one interface. Each step
/// answers true on success and blocks while the unit works. One step at a
/// time per object. The local unit's steps answer false for a step that
/// failed with an exception (logged, the unit in error).
class UnitRfOperateBase
{
public:
    using OperatingClass = tarvel::vop::vtx::enums::OperatingClass;
    using OutputMode = tarvel::vop::vtx::enums::OutputMode;
    using BusPotiValues = std::vector<tarvel::vop::vtx::structs::BusPotiValue>;
    using AmpConfigs = std::vector<tarvel::vop::vtx::structs::RfOnMainAmpsAmpConfig>;
    using PdConfigs = std::vector<tarvel::vop::vtx::structs::RfOnMainAmpsPdConfig>;

    /// Named "unitRfOperate" and the dotted index: unitRfOperate.2.
    explicit UnitRfOperateBase(unsigned unitIndex);
    virtual ~UnitRfOperateBase();

    UnitRfOperateBase(UnitRfOperateBase const&) = delete;
    UnitRfOperateBase& operator=(UnitRfOperateBase const&) = delete;

    std::string Name() const { return m_name; }

    virtual bool RfOnMainAmps(OperatingClass operatingClass, OutputMode outputMode, AmpConfigs const& amps,
                              PdConfigs const& pds) = 0;
    virtual bool RfOnPowerSupplies(BusPotiValues const& values) = 0;
    virtual bool RfOnPreAmps(tarvel::vop::vtx::structs::RfOnPreAmps const& preAmps) = 0;
    virtual bool RfOffMainAmps() = 0;
    virtual bool RfOffPowerSupplies() = 0;
    virtual bool RfOffPreAmps() = 0;

private:
    std::string const m_name;
};

} // namespace businesslogic::vtx

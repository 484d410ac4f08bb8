#pragma once

#include <functional>

#include "unit/UnitRfOperateBase.h"

namespace businesslogic::vtx {

/// The old generation's RF steps of a unit in another process. Each step
/// calls the function the business process set for it, which forwards the
/// call to the remote unit; the representative only logs, turns a missing
/// function into a failed step and catches what the call throws. It keeps
/// no RF state: the remote unit sets its own. One step at a time per
/// object; setting a function while a step of the same object runs is not
/// guarded (the business process binds them before use). No step throws.
class UnitRfOperateReq : public UnitRfOperateBase
{
public:
    using RfOnMainAmpsFunction = std::function<bool(OperatingClass, OutputMode, AmpConfigs const&, PdConfigs const&)>;
    using RfOnPowerSuppliesFunction = std::function<bool(BusPotiValues const&)>;
    using RfOnPreAmpsFunction = std::function<bool(tarvel::vop::vtx::structs::RfOnPreAmps const&)>;
    using StepFunction = std::function<bool()>;
    using VoidStepFunction = std::function<void()>;

    /// Every function empty (not connected).
    explicit UnitRfOperateReq(unsigned unitIndex);
    ~UnitRfOperateReq() override;

    // The setters replace the stored function; an empty one is not connected.
    void RfOnMainAmps(RfOnMainAmpsFunction function);
    void RfOnPowerSupplies(RfOnPowerSuppliesFunction function);
    void RfOnPreAmps(RfOnPreAmpsFunction function);
    void RfOffMainAmps(StepFunction function);
    void RfOffPowerSupplies(StepFunction function);
    void RfOffPreAmps(VoidStepFunction function);

    bool RfOnMainAmps(OperatingClass operatingClass, OutputMode outputMode, AmpConfigs const& amps,
                      PdConfigs const& pds) override;
    bool RfOnPowerSupplies(BusPotiValues const& values) override;
    bool RfOnPreAmps(tarvel::vop::vtx::structs::RfOnPreAmps const& preAmps) override;
    bool RfOffMainAmps() override;
    bool RfOffPowerSupplies() override;
    /// True whenever the remote call returns.
    bool RfOffPreAmps() override;

private:
    /// "unitRfOperate.<n> <step>".
    std::string _callName(char const* step) const;

    RfOnMainAmpsFunction m_rfOnMainAmps;
    RfOnPowerSuppliesFunction m_rfOnPowerSupplies;
    RfOnPreAmpsFunction m_rfOnPreAmps;
    StepFunction m_rfOffMainAmps;
    StepFunction m_rfOffPowerSupplies;
    VoidStepFunction m_rfOffPreAmps;
};

} // namespace businesslogic::vtx

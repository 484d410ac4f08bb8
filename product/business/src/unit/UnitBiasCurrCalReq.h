#pragma once

#include <functional>

#include "unit/UnitBiasCurrCalBase.h"

namespace businesslogic::vtx {

/// The bias-current calibration of a unit in another process. Each phase
/// calls the function the business process set for it, which carries the
/// phase out on the remote unit; the representative logs the call and
/// turns an empty function, a false answer and any std::exception into
/// false with an error line. It never emits an operate state: the remote
/// unit publishes its own.
///
/// Threads: the device runs one phase at a time per object. A setter may
/// replace a function at any time outside a phase of the same object; each
/// phase calls a copy taken at its start.
class UnitBiasCurrCalReq : public UnitBiasCurrCalBase
{
public:
    using Phase = std::function<bool()>;
    using PreparePowerSuppliesPhase = std::function<bool(BusPotiValues const&)>;

    /// All functions empty.
    explicit UnitBiasCurrCalReq(unsigned unitIndex);
    ~UnitBiasCurrCalReq() override;

    void Execute(Phase function);
    void PrepareMainAmps(Phase function);
    void FinishMainAmps(Phase function);
    void FinishPowerSupplies(Phase function);
    void PreparePowerSupplies(PreparePowerSuppliesPhase function);

    bool execute() override;
    bool finishMainAmps() override;
    bool finishPowerSupplies() override;
    bool prepareMainAmps() override;
    /// The function gets a copy of `values`.
    bool preparePowerSupplies(BusPotiValues const& values) override;

private:
    bool _call(char const* phase, Phase const& function) const;

    Phase m_execute;
    Phase m_prepareMainAmps;
    Phase m_finishMainAmps;
    Phase m_finishPowerSupplies;
    PreparePowerSuppliesPhase m_preparePowerSupplies;
};

} // namespace businesslogic::vtx

/*
 * Each phase runs inside guarded, which turns a std::exception into false. preparePowerSupplies
 * comes first: it fills the module lists of the step object m_steps before the first switching
 * step. The later supply phases switch through that same object. execute bypasses it and lends the
 * unit's amplifier collection to a short-lived UnitBiasCurrentCal.
 */
#include "unit/UnitBiasCurrCalOld.h"

#include "BusinessLog.h"
#include "unit/IUnit.h"
#include "unit/UnitBiasCurrentCal.h"
#include "unit/hw/AmpsOld.h"
#include "unit/hw/HwOld.h"
#include "unit/hw/IUnitHw.h"

namespace businesslogic::vtx {

using tarvel::vop::vtx::enums::StateRfOperate;

UnitBiasCurrCalOld::UnitBiasCurrCalOld(IUnit& unit, UnitBiasCurrCalCallbacks const& callbacks)
    : UnitBiasCurrCalBase(unit.Index()), m_steps(unit), m_unit(unit), m_callbacks(callbacks)
{
}

UnitBiasCurrCalOld::~UnitBiasCurrCalOld() = default;

bool UnitBiasCurrCalOld::preparePowerSupplies(BusPotiValues const& values)
{
    KX_BL_LOG(info, "preparePowerSupplies " << name() << ": " << values.size() << "pab(s)");
    return guarded("preparePowerSupplies", [&] {
        operateStateToSet() = StateRfOperate::biasCurrCal;
        m_unit.ResetError();
        // Both lists are replaced on each call and before step 1, so the step object does not work
        // with the modules of an earlier run.
        m_steps.pabs_ = GetPabs(values);
        m_steps.amps_ = GetAmps();
        return m_steps.OnStep1RfVoltagesOnAndRelayOn(values);
    });
}

bool UnitBiasCurrCalOld::prepareMainAmps()
{
    KX_BL_LOG(info, "prepareMainAmps " << name());
    return guarded("prepareMainAmps", [this] { return m_steps.OnStep2CheckVoltagesAndDrainOn(); });
}

bool UnitBiasCurrCalOld::execute()
{
    KX_BL_LOG(info, "execute " << name());
    // The temporary object's signal has no connection: its biasCurrCal
    // goes nowhere, the unit's state stays as preparePowerSupplies set it.
    return guarded("execute", [this] {
        // The empty view is allowed here because execute does not touch it. The callbacks are this
        // unit's own, so the inhibit, the logbook entries and the error state reach the right
        // unit.
        UnitBiasCurrentCal calibration({}, m_unit.hw().amps(), m_callbacks);
        return calibration.execute();
    });
}

bool UnitBiasCurrCalOld::finishMainAmps()
{
    KX_BL_LOG(info, "finishMainAmps " << name());
    return guarded("finishMainAmps", [this] { return m_steps.OffStep2VddOffAndDrainOff(); });
}

bool UnitBiasCurrCalOld::finishPowerSupplies()
{
    KX_BL_LOG(info, "finishPowerSupplies " << name());
    bool const ok = guarded("finishPowerSupplies", [this] { return m_steps.OffStep3RelayOffAndRfVoltagesOff(); });
    // A separate guard sets the state to off even when the switching step threw or returned false.
    // Its result is dropped: the phase reports the switching step alone.
    guarded("finishPowerSupplies", [this] {
        operateStateToSet() = StateRfOperate::off;
        return true;
    });
    return ok;
}

std::vector<AmpOld*> UnitBiasCurrCalOld::GetAmps() const
{
    std::vector<AmpOld*> amps;
    for (auto const& [address, amp] : m_unit.GetHw().GetAmps().Get()) {
        if (amp != nullptr) {
            amps.push_back(amp);
        }
    }
    return amps;
}

std::map<unsigned int, PabOld*> UnitBiasCurrCalOld::GetPabs(BusPotiValues const& values) const
{
    std::map<unsigned int, PabOld*> pabs;
    for (auto const& [address, pab] : m_unit.hw().hwOld().pabs_.GetPabs()) {
        for (auto const& value : values) {
            // Only the bus is compared, so repeated values for one bus rewrite the same entry.
            // Values for buses 1, 1 and 3 with PABs on 1 and 2 give one entry, for bus 1.
            if (value.bus == address.bus && pab != nullptr) {
                pabs[address.bus] = pab;
            }
        }
    }
    return pabs;
}

} // namespace businesslogic::vtx

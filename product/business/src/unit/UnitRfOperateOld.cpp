/*
 * Runs a unit's old-generation RF steps on one RfOperateOld and adds the unit's state, the module
 * port mute and Aux5 around them. RfOnPowerSupplies has to come first in a switch-on, because it
 * fills the PAB and amplifier lists the sequence works on; RfOnMainAmps and RfOnPreAmps follow.
 * Switching off starts with RfOffPreAmps, which sets offInProgress, and ends with
 * RfOffPowerSupplies, which sets off.
 */
#include "unit/UnitRfOperateOld.h"

#include <utility>

#include "BusinessLog.h"
#include "RfOperateOld.h"
#include "unit/CaughtStep.h"
#include "unit/IUnit.h"
#include "unit/hw/AmpsOld.h"
#include "unit/hw/HwOld.h"
#include "unit/hw/IAcbOut.h"
#include "unit/hw/IUnitHw.h"
#include "unit/hw/acb/IAcb.h"

namespace businesslogic::vtx {

using tarvel::vop::vtx::enums::StateRfOperate;

// m_sequence is declared before m_unit and so is built first; it is therefore given the parameter,
// not the member.
UnitRfOperateOld::UnitRfOperateOld(IUnit& unit)
    : UnitRfOperateBase(unit.Index()), m_sequence(std::make_unique<RfOperateOld>(unit)), m_unit(unit)
{
}

UnitRfOperateOld::~UnitRfOperateOld() = default;

template <typename Step>
bool UnitRfOperateOld::_guarded(char const* step, Step&& run)
{
    // Tests whether a result exists, not whether it is true: a step that returned false leaves
    // here as false without SetError.
    if (auto const result = caughtStep(step, Name(), std::forward<Step>(run))) {
        return *result;
    }
    // An exception is a fault of the unit even when the error policy does
    // not follow failed steps.
    m_unit.SetError();
    return false;
}

bool UnitRfOperateOld::RfOnPowerSupplies(BusPotiValues const& values)
{
    KX_BL_LOG(info, "RfOnPowerSupplies " << Name() << ": " << values.size() << "pab(s)");
    m_unit.RfOperateState(StateRfOperate::onInProgress);
    m_unit.ResetError();
    return _guarded("RfOnPowerSupplies", [&] {
        m_unit.hw().acb().out().CntrMuteModuleport(false);
        // Both lists must be in place before the first sequence step below. They are replaced, not
        // extended, so nothing of an earlier switch-on remains.
        m_sequence->pabs_ = GetPabs(values);
        m_sequence->amps_ = GetAmps();
        return m_sequence->OnStep1RfVoltagesOnAndRelayOn(values);
    });
}

bool UnitRfOperateOld::RfOnMainAmps(OperatingClass operatingClass, OutputMode outputMode, AmpConfigs const& amps,
                                    PdConfigs const& pds)
{
    KX_BL_LOG(info, "RfOnMainAmps " << Name() << ": " << amps.size() << "amp(s), " << pds.size() << "pd(s)");
    return _guarded("RfOnMainAmps", [&] {
        RfOperateOld const& sequence = *m_sequence;
        // The && chain fixes the order and stops at the first failure: if SetAmpsBiasAndStandby
        // returns false, no thresholds are set and SetAmpsOperate is not called.
        return sequence.OnStep2CheckVoltagesAndDrainOn() && sequence.SetAmpsBiasAndStandby(operatingClass) &&
               sequence.ProtectionThresholds(outputMode, amps, pds) && sequence.SetAmpsOperate();
    });
}

bool UnitRfOperateOld::RfOnPreAmps(tarvel::vop::vtx::structs::RfOnPreAmps const& preAmps)
{
    KX_BL_LOG(info, "RfOnPreAmps " << Name());
    return _guarded("RfOnPreAmps", [&] {
        if (!m_sequence->PreAmpsOn(preAmps)) {
            return false;
        }
        // False signals RF on, the opposite level to the one RfOffPowerSupplies sets; it is
        // written only once the preamplifiers are on.
        m_unit.hw().acb().out().OutputAux5(false);
        m_unit.RfOperateState(StateRfOperate::on);
        return true;
    });
}

bool UnitRfOperateOld::RfOffPreAmps()
{
    KX_BL_LOG(info, "RfOffPreAmps " << Name());
    m_unit.RfOperateState(StateRfOperate::offInProgress);
    return _guarded("RfOffPreAmps", [&] {
        m_sequence->PreAmpsOff();
        return true;
    });
}

bool UnitRfOperateOld::RfOffMainAmps()
{
    KX_BL_LOG(info, "RfOffMainAmps " << Name());
    return _guarded("RfOffMainAmps", [&] { return m_sequence->MainAmpsOff(); });
}

bool UnitRfOperateOld::RfOffPowerSupplies()
{
    KX_BL_LOG(info, "RfOffPowerSupplies " << Name());
    // Guarded separately from the Aux5 output below, so an exception while switching the relays
    // off cannot skip that signal.
    bool const relaysOff = _guarded("RfOffPowerSupplies", [&] { return m_sequence->OffStep3RelayOffAndRfVoltagesOff(); });
    // RF off is signalled and the state is off even after a failed step:
    // nothing of the sequence is left to switch off.
    bool const signalled = _guarded("RfOffPowerSupplies", [&] {
        m_unit.hw().acb().out().OutputAux5(true);
        return true;
    });
    m_unit.RfOperateState(StateRfOperate::off);
    // Both parts must succeed: relays off but an exception from the Aux5 output still gives false.
    return relaysOff && signalled;
}

UnitRfOperateBase::AmpConfigs UnitRfOperateOld::MainAmpsConfig() const
{
    return m_sequence->MainAmpsConfig();
}

std::vector<AmpOld*> UnitRfOperateOld::GetAmps() const
{
    std::vector<AmpOld*> amps;
    for (auto const& [address, amp] : m_unit.GetHw().GetAmps().Get()) {
        amps.push_back(amp);
    }
    return amps;
}

std::map<unsigned, PabOld*> UnitRfOperateOld::GetPabs(BusPotiValues const& values) const
{
    std::map<unsigned, PabOld*> pabs;
    PabsOld const& known = m_unit.hw().hwOld().pabs_;
    for (auto const& value : values) {
        auto const bus = static_cast<unsigned>(value.bus);
        // A bus without a PAB is skipped silently. With values for buses 1, 1 and 3 and no PAB on
        // 3, the map holds one entry, for bus 1.
        if (known.PabExists(bus)) {
            pabs[bus] = known.GetPab(bus);
        }
    }
    return pabs;
}

} // namespace businesslogic::vtx

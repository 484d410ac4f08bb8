/*
 * Runs a unit's RF switch-on and switch-off steps by handing each to one sequence and wrapping the
 * outcome. Steps go through _guarded, which turns an exception into false, and, apart from the
 * onStep2 without arguments, through finish, which puts the unit in error on false. The RF-operate
 * state goes to onInProgress in onStep1 and on in onStep3, then to offInProgress in offStep1 and
 * off in offStep3; the steps between leave it alone.
 */
#include "unit/UnitRfOperate.h"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <utility>

#include "BusinessLog.h"
#include "ISystemUnitSettings.h"
#include "rfOperate/IRfOperate.h"
#include "rfOperate/IRfOperateAmps.h"
#include "rfOperate/IRfOperatePabs.h"
#include "rfOperate/IRfOperatePds.h"
#include "rfOperate/RfOperate.h"
#include "rfOperate/RfOperateAmps.h"
#include "rfOperate/RfOperatePabs.h"
#include "rfOperate/RfOperatePds.h"
#include "unit/CaughtStep.h"
#include "unit/IUnit.h"
#include "unit/hw/IUnitHw.h"
#include "unit/hw/acb/IAcb.h"
#include "unit/hw/amps/IAmpPre.h"
#include "unit/hw/amps/IAmps.h"
#include "unit/limits/ILimitsChecker.h"

namespace businesslogic::vtx {

using tarvel::vop::vtx::enums::StateRfOperate;

namespace {

UnitRfOperate::Parts unitParts(IUnit& unit)
{
    IUnitHw& hw = unit.hw();
    UnitRfOperate::Parts parts;
    parts.pds = std::make_unique<RfOperatePds>(hw.pds());
    parts.pabs = std::make_unique<RfOperatePabs>(hw.pabs());
    parts.amps = std::make_unique<RfOperateAmps>(hw.amps(), unit.lgbIfInterlockFunctions());
    // The sequence gets the three parts by reference, so they must exist first. Moving Parts
    // afterwards moves only the pointers; the parts keep their addresses and the references stay
    // valid.
    parts.sequence = std::make_unique<RfOperate>(hw.acb(), *parts.pds, *parts.pabs, *parts.amps);
    return parts;
}

} // namespace

UnitRfOperate::UnitRfOperate(IUnit& unit, ISystemUnitSettings const& settings)
    : UnitRfOperate(unit, settings, unitParts(unit))
{
}

UnitRfOperate::UnitRfOperate(IUnit& unit, ISystemUnitSettings const& settings, Parts parts)
    : m_unit(unit),
      m_settings(settings),
      m_pds(std::move(parts.pds)),
      m_pabs(std::move(parts.pabs)),
      m_amps(std::move(parts.amps)),
      m_sequence(std::move(parts.sequence))
{
    // The steps dereference m_sequence without testing it, so an empty one has to be refused here.
    if (!m_sequence) {
        throw std::invalid_argument("UnitRfOperate: no sequence");
    }
}

UnitRfOperate::~UnitRfOperate() = default;

template <typename Step>
bool UnitRfOperate::_guarded(char const* step, Step&& run)
{
    // No value comes back when the step threw; value_or then gives the same false as a step that
    // failed normally.
    return caughtStep(step, m_unit.IdStr(), std::forward<Step>(run)).value_or(false);
}

bool UnitRfOperate::finish(bool ok)
{
    if (!ok) {
        m_unit.SetError();
    }
    return ok;
}

bool UnitRfOperate::onStep1(BusPotiValues const& values)
{
    KX_BL_LOG(info, "onStep1 " << values.size() << "acbPoti(s)");
    m_unit.RfOperateState(StateRfOperate::onInProgress);
    // Cleared before the sequence runs, so an error set by this switch-on is not wiped.
    m_unit.ResetError();
    return finish(_guarded("onStep1", [&] { return m_sequence->onStep1(values); }));
}

bool UnitRfOperate::onStep2()
{
    // Does not pass through finish; the overload with the configurations calls this one and sets
    // the unit's error for it.
    return _guarded("onStep2", [&] { return m_sequence->onStep2(); });
}

bool UnitRfOperate::onStep2(OperatingClass operatingClass, OutputMode outputMode, AmpValues const& amps,
                            PdValues const& pds)
{
    KX_BL_LOG(info, "onStep2 " << amps.size() << "ampEeprom(s) " << pds.size() << "pdEeprom(s)");
    // Virtual: the calibration's or a test's override of the voltages part.
    if (!onStep2()) {
        return finish(false);
    }
    return finish(_guarded("onStep2", [&] {
        IRfOperateAmps::OnStep2Par ampPar{operatingClass, {}};
        for (auto const& [address, values] : amps) {
            auto& copy = ampPar.ampConfigurations[address];
            std::copy(values.begin(), values.end(), copy.begin());
        }
        IRfOperatePds::OnStep2Par pdPar{outputMode, {}};
        for (auto const& [address, values] : pds) {
            auto& copy = pdPar.pdConfigurations[address];
            std::copy(values.begin(), values.end(), copy.begin());
        }
        // MuteReady is read only now, after the voltages part, so a change made during that part
        // still takes effect.
        return m_sequence->onStep2ProtectionAndCurrents(ampPar, pdPar, m_unit.MuteReady());
    }));
}

bool UnitRfOperate::onStep3(tarvel::vop::vtx::structs::RfOnPreAmps const& preAmps)
{
    KX_BL_LOG(info, "onStep3");
    return finish(_guarded("onStep3", [&] {
        // The set holds each preamplifier address once, even if two entries of getPres share it.
        std::set<hw::BusModule> addresses;
        for (IAmpPre const* pre : std::as_const(m_unit.hw().amps()).getPres()) {
            addresses.insert(pre->addr());
        }
        if (!m_sequence->onStep3(addresses, preAmps)) {
            return false;
        }
        // Reached only when the sequence succeeded; after a failure the state stays onInProgress
        // until an off step changes it.
        m_unit.RfOperateState(StateRfOperate::on);
        m_unit.limitsChecker().reset();
        return true;
    }));
}

bool UnitRfOperate::offStep1()
{
    KX_BL_LOG(info, "offStep1");
    m_unit.RfOperateState(StateRfOperate::offInProgress);
    return finish(_guarded("offStep1", [&] { return m_sequence->offStep1(); }));
}

bool UnitRfOperate::offStep2()
{
    KX_BL_LOG(info, "offStep2");
    return finish(_guarded("offStep2", [&] { return m_sequence->offStep2(); }));
}

bool UnitRfOperate::offStep3()
{
    KX_BL_LOG(info, "offStep3");
    // The flag is inverted: psOnInStandby true passes false to the sequence, and false passes
    // true.
    bool const ok = _guarded("offStep3", [&] { return m_sequence->offStep3(!m_settings.psOnInStandby()); });
    m_unit.RfOperateState(StateRfOperate::off);
    return finish(ok);
}

} // namespace businesslogic::vtx

/*
 * Connects a unit's representative directly to a unit in the same process, with no transport
 * between them. Commands go from the representative through bound functions to the unit, while
 * probes, interlock and state values come back through connections kept in m_feeds. UnitReqBinding
 * sets this up in its constructor and takes it down in its destructor. BoundUnitReqFactory makes
 * representatives that own such a binding, provided the unit was registered with add() before
 * createUnitReq() is called.
 */
#include "kit/UnitReqBinding.h"

#include <optional>
#include <stdexcept>
#include <string>

#include "StatesSignals.h"
#include "unit/IUnitBiasCurrentCal.h"
#include "unit/UnitReq.h"
#include "unit/UnitRfOperateBase.h"
#include "unit/hw/pds/IPd.h"
#include "unit/hw/pds/IPds.h"
#include "unit/switchPort/UnitSwPrtCfgBase.h"

namespace businesslogic::vtx::test {

namespace {

using tarvel::vop::vtx::structs::RfOnPreAmps;
using BusPotiValues = UnitRfOperateBase::BusPotiValues;

// A representative that holds its binding and ends it before its own
// parts go.
class BoundUnitReq : public UnitReq
{
public:
    BoundUnitReq(unsigned unitNo, unsigned secondNo, TypeUnit type, IUnitBase* remote)
        : UnitReq(unitNo, secondNo, type)
    {
        // Without a unit the representative is still made, but with none of its functions bound.
        if (remote != nullptr) {
            m_binding.emplace(*this, *remote);
        }
    }

private:
    // As a member of the derived class it is destroyed before the UnitReq base, which its
    // destructor still has to reach. It is optional because a binding needs a unit.
    std::optional<UnitReqBinding> m_binding;
};

// Copies `from` into `to` now and at every change.
template <typename Value>
void feed(tarvel::system::ConnectionGuard& feeds, Value const& from, Value& to)
{
    // Connected before the current value is read, so a change in between is not missed. The target
    // is captured by reference and must outlive the connection.
    feeds.addConnection(from.connect([&to](auto const& value) { to = value; }));
    // An empty value at the start leaves the target as it is, whereas later changes are copied as
    // they come, empty ones included.
    if (auto const now = from.value()) {
        to = now;
    }
}

} // namespace

UnitReqBinding::UnitReqBinding(UnitReq& req, IUnitBase& remote) : m_req(req)
{
    _bind(remote);
}

UnitReqBinding::~UnitReqBinding()
{
    // The feeds' callbacks write into the representative, so they are dropped before its functions
    // are emptied.
    m_feeds.clear();
    _unbind();
}

void UnitReqBinding::_bind(IUnitBase& remote)
{
    // The unit's objects are asked at each call: a unit replaces its
    // calibration when its type is set.
    IUnitBase* const unit = &remote;
    // The functions below keep a bare pointer to the unit, so the unit must outlive this binding.
    UnitRfOperateReq& rf = m_req.rfOperateReq();
    rf.RfOnPowerSupplies([unit](BusPotiValues const& values) { return unit->RfOperateOld().RfOnPowerSupplies(values); });
    rf.RfOnMainAmps([unit](auto operatingClass, auto outputMode, auto const& amps, auto const& pds) {
        return unit->RfOperateOld().RfOnMainAmps(operatingClass, outputMode, amps, pds);
    });
    rf.RfOnPreAmps([unit](RfOnPreAmps const& preAmps) { return unit->RfOperateOld().RfOnPreAmps(preAmps); });
    // This step returns nothing to the representative, so the unit's answer is dropped; _unbind()
    // accordingly clears it with a VoidStepFunction.
    rf.RfOffPreAmps([unit] { unit->RfOperateOld().RfOffPreAmps(); });
    rf.RfOffMainAmps([unit] { return unit->RfOperateOld().RfOffMainAmps(); });
    rf.RfOffPowerSupplies([unit] { return unit->RfOperateOld().RfOffPowerSupplies(); });

    UnitBiasCurrCalReq& calReq = m_req.biasCurrCalReq();
    calReq.PreparePowerSupplies(
        [unit](BusPotiValues const& values) { return unit->BiasCurrCal().preparePowerSupplies(values); });
    calReq.PrepareMainAmps([unit] { return unit->BiasCurrCal().prepareMainAmps(); });
    calReq.Execute([unit] { return unit->BiasCurrCal().execute(); });
    calReq.FinishMainAmps([unit] { return unit->BiasCurrCal().finishMainAmps(); });
    calReq.FinishPowerSupplies([unit] { return unit->BiasCurrCal().finishPowerSupplies(); });

    m_req.pdFwdProbeMvGetCb([unit](hw::BusModule const& a) { return unit->pdFwdProbeMvGet(a); });
    m_req.pdRflProbeMvGetCb([unit](hw::BusModule const& a) { return unit->pdRflProbeMvGet(a); });
    m_req.potiFwdOffsetCb([unit](hw::BusModule const& a, unsigned v) { return unit->potiFwdOffset(a, v); });
    m_req.potiRflOffsetCb([unit](hw::BusModule const& a, unsigned v) { return unit->potiRflOffset(a, v); });
    m_req.potiCurrDrainCb([unit](hw::BusModule const& a, unsigned v) { return unit->potiCurrDrain(a, v); });
    m_req.potiVoltPreDrvCb([unit](hw::BusModule const& a, unsigned v) { return unit->potiVoltPreDrv(a, v); });
    m_req.potiThrCntrlCb([unit](hw::BusModule const& a, unsigned v) { return unit->potiThrCntrl(a, v); });
    m_req.potiPsCb([unit](unsigned bus, unsigned v) { return unit->potiPs(bus, v); });
    m_req.setFuncActivateMuteReady([unit](bool on) { unit->ActivateMuteReady(on); });

    // Like the calibration, the switch port configuration is fetched from the unit at each call
    // and not kept.
    m_req.swPrtCfgReq().GetAll([unit] { return unit->SwPrtCfg().GetAll(); });
    m_req.swPrtCfgReq().PositionSet(
        [unit](unsigned port, unsigned position) { return unit->SwPrtCfg().PositionSet(port, position); });

    for (IPdReqHw* view : m_req.pdsHw()) {
        // Unlike the objects above, the detector is looked up once and its pointer kept, so the
        // unit must not replace it while bound. A view whose address the unit does not know is
        // skipped and stays unbound.
        IPd* pd = remote.pds().get(view->addr());
        if (pd == nullptr) {
            continue;
        }
        view->potiFwd().func_ = [pd](unsigned const& value) { return pd->potiFwd(value); };
        view->potiRfl().func_ = [pd](unsigned const& value) { return pd->potiRfl(value); };
        m_feeds.addConnection(pd->probes().connect([view](auto const& probes) { view->updateProbes(probes); }));
        // The connection reports changes, so the present reading is handed over once here. It is
        // passed on without a check for an empty value.
        view->updateProbes(pd->probes().value());
    }

    m_feeds.addConnection(remote.isInterlockOpenVal().connect([this](std::optional<bool> const& open) {
        // An unknown interlock state is not passed on, so the representative keeps the last known
        // one: after true and then empty it still has true.
        if (open) {
            m_req.interlockOpen(*open);
        }
    }));
    // Brings over a state that was already known before the connection was made.
    if (auto const open = remote.isInterlockOpenVal().value()) {
        m_req.interlockOpen(*open);
    }
    feed(m_feeds, remote.States().sumState, m_req.States().sumState);
    feed(m_feeds, remote.States().hwConfigValid, m_req.States().hwConfigValid);
}

// Mirrors _bind(): a function bound there has to be emptied here too, or the representative would
// keep a pointer to a unit that may be gone.
void UnitReqBinding::_unbind()
{
    UnitRfOperateReq& rf = m_req.rfOperateReq();
    rf.RfOnPowerSupplies(UnitRfOperateReq::RfOnPowerSuppliesFunction{});
    rf.RfOnMainAmps(UnitRfOperateReq::RfOnMainAmpsFunction{});
    rf.RfOnPreAmps(UnitRfOperateReq::RfOnPreAmpsFunction{});
    rf.RfOffPreAmps(UnitRfOperateReq::VoidStepFunction{});
    rf.RfOffMainAmps(UnitRfOperateReq::StepFunction{});
    rf.RfOffPowerSupplies(UnitRfOperateReq::StepFunction{});
    UnitBiasCurrCalReq& calReq = m_req.biasCurrCalReq();
    calReq.PreparePowerSupplies({});
    calReq.PrepareMainAmps({});
    calReq.Execute({});
    calReq.FinishMainAmps({});
    calReq.FinishPowerSupplies({});
    m_req.pdFwdProbeMvGetCb({});
    m_req.pdRflProbeMvGetCb({});
    m_req.potiFwdOffsetCb({});
    m_req.potiRflOffsetCb({});
    m_req.potiCurrDrainCb({});
    m_req.potiVoltPreDrvCb({});
    m_req.potiThrCntrlCb({});
    m_req.potiPsCb({});
    m_req.setFuncActivateMuteReady({});
    m_req.swPrtCfgReq().GetAll({});
    m_req.swPrtCfgReq().PositionSet({});
    // Goes through the views without asking the unit, so views that _bind() skipped are emptied as
    // well.
    for (IPdReqHw* view : m_req.pdsHw()) {
        view->potiFwd().func_ = {};
        view->potiRfl().func_ = {};
    }
}

void BoundUnitReqFactory::add(unsigned unitNo, IUnitBase& remote)
{
    std::lock_guard lock(m_mutex);
    // Adding a number again replaces the unit for representatives made later; those already made
    // stay bound to the earlier one. The factory does not own the unit.
    m_remotes[unitNo] = &remote;
}

std::unique_ptr<IUnit> BoundUnitReqFactory::createUnit(IBusiness&, ISystemUnitSettings&, DeviceIndexFunction,
                                                       hw::HardwareFactory const&, std::unique_ptr<IUnitHw>) const
{
    throw std::logic_error("BoundUnitReqFactory makes representatives only");
}

std::unique_ptr<IUnitReq> BoundUnitReqFactory::createUnitReq(unsigned unitNo, unsigned secondNo,
                                                             tarvel::vop::vtx::enums::TypeUnit type) const
{
    std::lock_guard lock(m_mutex);
    auto const remote = m_remotes.find(unitNo);
    // A number that was never added gives an unbound representative instead of an error.
    auto req = std::make_unique<BoundUnitReq>(unitNo, secondNo, type,
                                              remote == m_remotes.end() ? nullptr : remote->second);
    // Ownership goes to the caller and the factory keeps a bare pointer for last(). A second
    // representative with the same number takes the place of the first.
    m_made[unitNo] = req.get();
    return req;
}

UnitReq& BoundUnitReqFactory::last(unsigned unitNo) const
{
    std::lock_guard lock(m_mutex);
    // Throws std::out_of_range when none was made for this number. The reference is valid only as
    // long as the owner keeps the representative.
    return *m_made.at(unitNo);
}

} // namespace businesslogic::vtx::test

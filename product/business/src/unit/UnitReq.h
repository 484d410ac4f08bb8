#pragma once

#include <memory>
#include <vector>

#include "unit/IUnitReq.h"
#include "unit/UnitBase.h"
#include "unit/UnitBiasCurrCalReq.h"
#include "unit/UnitRfOperateReq.h"
#include "unit/UnitStates.h"
#include "unit/hw/HwOld.h"
#include "unit/hw/PdCallbacks.h"
#include "unit/hw/pds/IPdReqHw.h"
#include "unit/hw/pds/Pds.h"
#include "unit/switchPort/UnitSwPrtCfgReq.h"

namespace businesslogic::vtx {

/// A unit of the own device that runs in another process, as the device
/// master holds it. It owns local counterparts of what the device layer
/// reaches on a unit: the representatives of the old-generation RF steps,
/// the calibration, the states and the switch-port configuration, one
/// detector representative per detector slot the configuration gives the
/// unit, and, on the unit that carries the device's active preamplifier,
/// an amplifier representative for it in its own old-generation hardware.
/// Everything else reaches the remote unit through the functions the
/// business process sets; an operation without its function logs an error
/// line and answers 0, false or nothing.
///
/// The detectors follow the type given at construction; setType does not
/// rebuild them. No lock is taken: the functions are set during start-up,
/// before the operations are used.
class UnitReq : public UnitBase<IUnitReq>
{
public:
    /// `secondNo` is the device number handed to the switch-port
    /// configuration. `type` is the type of the device's unit 0, which
    /// gives this unit's detectors and the device's active preamplifier.
    /// Throws std::out_of_range when that device has no unit `index` or
    /// `type` makes no device.
    UnitReq(unsigned index, unsigned secondNo, TypeUnit type);
    ~UnitReq() override;

    /// The own old-generation hardware: amplifier representatives only.
    HwOld const& GetHw() const override;
    HwOld& GetHw() override;
    IPds& pds() override;
    IUnitBiasCurrentCal& BiasCurrCal() override;
    UnitRfOperateBase& RfOperateOld() override;
    /// Throws std::logic_error: a representative has no new-generation RF
    /// operate object (the device layer runs that generation on unit 0).
    IUnitRfOperate& rfOperate() override;
    TypeUnit GetType() const override;
    /// Through the mute-ready function; the outcome is only logged.
    void ActivateMuteReady(bool ready) override;
    double pdFwdProbeMvGet(hw::BusModule const& address) override;
    double pdRflProbeMvGet(hw::BusModule const& address) override;
    bool potiCurrDrain(hw::BusModule const& address, unsigned value) override;
    bool potiFwdOffset(hw::BusModule const& address, unsigned value) override;
    bool potiPs(unsigned bus, unsigned value) override;
    bool potiRflOffset(hw::BusModule const& address, unsigned value) override;
    bool potiThrCntrl(hw::BusModule const& address, unsigned value) override;
    bool potiVoltPreDrv(hw::BusModule const& address, unsigned value) override;
    UnitSwPrtCfgBase& SwPrtCfg() override;

    std::vector<IPdReqHw*> pdsHw() override;
    /// Logs the change; an equal type changes nothing.
    void setType(TypeUnit type) override;
    void setFuncActivateMuteReady(MuteReadyFunction function) override;
    void pdFwdProbeMvGetCb(ProbeFunction function) override;
    void pdRflProbeMvGetCb(ProbeFunction function) override;
    void potiCurrDrainCb(PotiFunction function) override;
    void potiFwdOffsetCb(PotiFunction function) override;
    void potiPsCb(PotiPsFunction function) override;
    void potiRflOffsetCb(PotiFunction function) override;
    void potiThrCntrlCb(PotiFunction function) override;
    void potiVoltPreDrvCb(PotiFunction function) override;

    /// The representatives the business process binds, with their setters.
    UnitBiasCurrCalReq& biasCurrCalReq() { return m_biasCurrCal; }
    UnitRfOperateReq& rfOperateReq() { return m_rfOperate; }
    UnitSwPrtCfgReq& swPrtCfgReq() { return m_swPrtCfg; }
    UnitStatesReq& statesReq() { return m_statesReq; }

private:
    double _probe(char const* operation, char const* functionName, ProbeFunction const& function,
                  hw::BusModule const& address) const;
    bool _poti(char const* operation, char const* functionName, PotiFunction const& function,
               hw::BusModule const& address, unsigned value) const;
    void _createPds(TypeUnit type);
    void _createActivePreAmp(TypeUnit type);

    // Declaration order is construction order; destruction releases the
    // detector modules before their stand-ins and the callbacks they hold.
    TypeUnit m_type;
    HwOld m_hwOld;
    PdCallbacks m_pdCallbacks;
    std::vector<std::unique_ptr<IPdReqHw>> m_pdsHw;
    Pds m_pds;
    UnitBiasCurrCalReq m_biasCurrCal;
    UnitRfOperateReq m_rfOperate;
    UnitStatesReq m_statesReq;
    ProbeFunction m_pdFwdProbeMvGet;
    ProbeFunction m_pdRflProbeMvGet;
    PotiFunction m_potiFwdOffset;
    PotiFunction m_potiRflOffset;
    PotiFunction m_potiCurrDrain;
    PotiFunction m_potiVoltPreDrv;
    PotiFunction m_potiThrCntrl;
    PotiPsFunction m_potiPs;
    MuteReadyFunction m_activateMuteReady;
    UnitSwPrtCfgReq m_swPrtCfg;
};

} // namespace businesslogic::vtx

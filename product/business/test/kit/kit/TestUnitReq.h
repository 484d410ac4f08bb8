#pragma once

// The parts of a test unit that the device layer reaches (the step
// recorders of both generations, the calibration recorder, the detectors,
// the preamplifiers and a real old-generation hardware), a representative
// of a unit in another process built from them, and the unit factory that
// makes such representatives: the device master's units 1, 2, ... in
// tests. Everything records into one call log.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "IUnitFactory.h"
#include "kit/TestModules.h"
#include "kit/TestSwitchPorts.h"
#include "kit/UnitCallLog.h"
#include "kit/UnitRecorders.h"
#include "unit/UnitBase.h"
#include "unit/hw/HwOld.h"
#include "unit/switchPort/UnitSwPrtCfgReq.h"

namespace businesslogic::vtx::test {

class TestUnit;
class TestUnitHw;

/// One unit's parts, all recording under `unit` into `log`. Start-up only
/// for the collections; the recorders from any thread.
struct TestUnitParts
{
    TestUnitParts(UnitCallLog& log, unsigned unit);

    /// A bias-current function that records "SetAmpsBiasCurr" with
    /// "<slots>, <percent>, <error>" ("0.1 1.0, 80, false") and answers the
    /// log's script.
    std::function<bool(tarvel::vop::vtx::structs::AmpsPercent)> ampsBiasCurr();
    /// Hands every part to the local test unit and its hardware (the
    /// preamplifiers and the old-generation hardware through `hw`).
    void attachTo(TestUnit& unit, TestUnitHw& hw);

    UnitCallLog& log;
    unsigned const unit;
    RecordingRfOperate rfOperate;
    RecordingRfOperateOld rfOperateOld;
    RecordingBiasCurrCal biasCurrCal;
    TestPds pds;
    TestAmps amps;
    HwOld hwOld;
    /// The unit's switch ports and its configuration ("Unit<n>", records
    /// prefixed "unit<n> "); the local unit's, or what a representative's
    /// installed functions reach.
    TestSwPrtCfg swPrtCfg;
};

/// The representative as the device master holds it: its parts, its type,
/// and the unit's services recorded in the log under their names
/// (ActivateMuteReady, pdFwdProbeMvGet, potiPs, ...) with the log's
/// answers; the probe readings answer setProbeMv's value. The function
/// setters of IUnitReq only keep what they get. Its switch-port
/// configuration is a UnitSwPrtCfgReq whose functions reach the parts'
/// configuration, as the adapters' would reach the remote unit's.
class TestUnitReq : public UnitBase<IUnitReq>
{
public:
    TestUnitReq(UnitCallLog& log, unsigned index, TypeUnit type);

    TestUnitParts& parts() { return m_parts; }
    void setProbeMv(double millivolts) { m_probeMv = millivolts; }

    HwOld const& GetHw() const override { return m_parts.hwOld; }
    HwOld& GetHw() override { return m_parts.hwOld; }
    IPds& pds() override { return m_parts.pds; }
    IUnitBiasCurrentCal& BiasCurrCal() override { return m_parts.biasCurrCal; }
    UnitRfOperateBase& RfOperateOld() override { return m_parts.rfOperateOld; }
    IUnitRfOperate& rfOperate() override { return m_parts.rfOperate; }
    TypeUnit GetType() const override { return m_type; }
    void ActivateMuteReady(bool ready) override;
    double pdFwdProbeMvGet(hw::BusModule const& address) override;
    double pdRflProbeMvGet(hw::BusModule const& address) override;
    bool potiCurrDrain(hw::BusModule const& address, unsigned value) override;
    bool potiFwdOffset(hw::BusModule const& address, unsigned value) override;
    bool potiPs(unsigned bus, unsigned value) override;
    bool potiRflOffset(hw::BusModule const& address, unsigned value) override;
    bool potiThrCntrl(hw::BusModule const& address, unsigned value) override;
    bool potiVoltPreDrv(hw::BusModule const& address, unsigned value) override;
    UnitSwPrtCfgBase& SwPrtCfg() override { return m_swPrtCfgReq; }
    UnitSwPrtCfgReq& swPrtCfgReq() { return m_swPrtCfgReq; }

    std::vector<IPdReqHw*> pdsHw() override { return {}; }
    void setType(TypeUnit type) override { m_type = type; }
    void setFuncActivateMuteReady(MuteReadyFunction) override {}
    void pdFwdProbeMvGetCb(ProbeFunction) override {}
    void pdRflProbeMvGetCb(ProbeFunction) override {}
    void potiCurrDrainCb(PotiFunction) override {}
    void potiFwdOffsetCb(PotiFunction) override {}
    void potiPsCb(PotiPsFunction) override {}
    void potiRflOffsetCb(PotiFunction) override {}
    void potiThrCntrlCb(PotiFunction) override {}
    void potiVoltPreDrvCb(PotiFunction) override {}

private:
    TestUnitParts m_parts;
    std::atomic<TypeUnit> m_type;
    std::atomic<double> m_probeMv{0.0};
    UnitSwPrtCfgReq m_swPrtCfgReq;
};

/// Makes TestUnitReq representatives over one call log and remembers
/// them (they are owned by whoever asked, the device master); createUnit
/// makes a TestUnit of the business without hardware. Start-up only.
class TestUnitFactory : public IUnitFactory
{
public:
    explicit TestUnitFactory(UnitCallLog& log) : m_log(log) {}

    std::unique_ptr<IUnit> createUnit(IBusiness& business, ISystemUnitSettings& settings,
                                      DeviceIndexFunction deviceIndex, hw::HardwareFactory const& hardwareFactory,
                                      std::unique_ptr<IUnitHw> unitHw) const override;
    std::unique_ptr<IUnitReq> createUnitReq(unsigned unitNo, unsigned secondNo,
                                            tarvel::vop::vtx::enums::TypeUnit type) const override;

    /// The representatives made for `unitNo`, oldest first; valid while
    /// their owner keeps them.
    std::vector<TestUnitReq*> made(unsigned unitNo) const;
    /// The last one made for `unitNo`; std::out_of_range when none was.
    TestUnitReq& last(unsigned unitNo) const;

private:
    UnitCallLog& m_log;
    // Guards m_made (the factory's operations are const).
    mutable std::mutex m_mutex;
    mutable std::map<unsigned, std::vector<TestUnitReq*>> m_made;
};

} // namespace businesslogic::vtx::test

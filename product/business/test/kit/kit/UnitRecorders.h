#pragma once

// Recorders of a test unit's step interfaces of both generations and of its
// bias-current calibration: each call goes into the device's shared call
// log under the unit's number and the operation's name, with its arguments
// as text (formats below), and answers as the log's script says.

#include <string>

#include "kit/UnitCallLog.h"
#include "unit/IUnitRfOperate.h"
#include "unit/UnitBiasCurrCalBase.h"
#include "unit/UnitRfOperateBase.h"

namespace businesslogic::vtx::test {

/// "0:895 1:437": bus and potentiometer value per entry.
std::string busPotiText(std::vector<tarvel::vop::vtx::structs::BusPotiValue> const& values);
/// "0.1=1023 173 0 1023 0 0 0; 1.0=..." per amplifier or detector.
std::string settingsText(IUnitRfOperate::AmpValues const& values);
std::string settingsText(IUnitRfOperate::PdValues const& values);
std::string settingsText(UnitRfOperateBase::AmpConfigs const& configs);
std::string settingsText(UnitRfOperateBase::PdConfigs const& configs);
/// "true, 0.1, -20.00, 3.00": has one, its slot, gainMin, gain.
std::string preAmpsText(tarvel::vop::vtx::structs::RfOnPreAmps const& preAmps);
/// "A, Power, amps{...}, pds{...}" for both generations' step 2.
std::string mainAmpsText(IUnitRfOperate::OperatingClass operatingClass, IUnitRfOperate::OutputMode outputMode,
                         std::string const& amps, std::string const& pds);

/// onStep1(values), onStep2(class, mode, amps, pds), onStep2(), onStep3,
/// offStep1..3 under their own names ("onStep2" for both forms).
class RecordingRfOperate : public IUnitRfOperate
{
public:
    RecordingRfOperate(UnitCallLog& log, unsigned unit) : m_log(log), m_unit(unit) {}

    bool onStep1(BusPotiValues const& values) override;
    bool onStep2(OperatingClass operatingClass, OutputMode outputMode, AmpValues const& amps,
                 PdValues const& pds) override;
    bool onStep2() override;
    bool onStep3(tarvel::vop::vtx::structs::RfOnPreAmps const& preAmps) override;
    bool offStep1() override;
    bool offStep2() override;
    bool offStep3() override;

private:
    UnitCallLog& m_log;
    unsigned const m_unit;
};

/// The old generation's six steps under their names (RfOnPowerSupplies, ...).
class RecordingRfOperateOld : public UnitRfOperateBase
{
public:
    RecordingRfOperateOld(UnitCallLog& log, unsigned unit) : UnitRfOperateBase(unit), m_log(log), m_unit(unit) {}

    bool RfOnMainAmps(OperatingClass operatingClass, OutputMode outputMode, AmpConfigs const& amps,
                      PdConfigs const& pds) override;
    bool RfOnPowerSupplies(BusPotiValues const& values) override;
    bool RfOnPreAmps(tarvel::vop::vtx::structs::RfOnPreAmps const& preAmps) override;
    bool RfOffMainAmps() override;
    bool RfOffPowerSupplies() override;
    bool RfOffPreAmps() override;

private:
    UnitCallLog& m_log;
    unsigned const m_unit;
};

/// The five phases under their names (preparePowerSupplies, ...).
class RecordingBiasCurrCal : public UnitBiasCurrCalBase
{
public:
    RecordingBiasCurrCal(UnitCallLog& log, unsigned unit) : UnitBiasCurrCalBase(unit), m_log(log), m_unit(unit) {}

    bool execute() override;
    bool finishMainAmps() override;
    bool finishPowerSupplies() override;
    bool prepareMainAmps() override;
    bool preparePowerSupplies(BusPotiValues const& values) override;

private:
    UnitCallLog& m_log;
    unsigned const m_unit;
};

} // namespace businesslogic::vtx::test

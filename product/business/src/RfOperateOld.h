#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "RfOperateBase.h"
#include "TarvelVop/converter/vtx/enums/OpStateAmpOut.h"
#include "TarvelVop/converter/vtx/enums/OperatingClass.h"
#include "TarvelVop/converter/vtx/enums/OutputMode.h"
#include "TarvelVop/converter/vtx/structs/RfOnMainAmpsAmpConfig.h"
#include "TarvelVop/converter/vtx/structs/RfOnMainAmpsPdConfig.h"
#include "TarvelVop/converter/vtx/structs/RfOnPreAmps.h"
#include "unit/hw/amps/AmpHelper.h"

namespace businesslogic::vtx {

/// The code of a failed operating-state change: off E10, standby E12,
/// operate and biasCurrentCal E13.
lgb::code::Code idForAmpOp(tarvel::vop::vtx::enums::OpStateAmpOut state);

/// The RF on/off sequence of a unit of the old hardware generation: the
/// power-supply steps of RfOperateBase plus the main amplifiers' steps
/// (bias, standby, protection thresholds and potentiometers, the power
/// detectors' potentiometers, operate, module ports, mute), the
/// preamplifiers' steps (gains, splitter, RF-off signal, attenuator) and
/// their off counterparts. Whether a failure stops the sequence is the
/// system-unit setting RfOnOffStopInCaseOfError: when it is off, failed
/// steps still write their entries but count as success.
///
/// The owner runs, stopping at the first false: step 1,
/// OnStep2CheckVoltagesAndDrainOn, SetAmpsBiasAndStandby,
/// ProtectionThresholds, SetAmpsOperate, PreAmpsOn; and to switch off
/// PreAmpsOff, MainAmpsOff, OffStep3RelayOffAndRfVoltagesOff.
///
/// Threads: as RfOperateBase. MainAmpsConfig may be read on another
/// thread while a sequence runs.
class RfOperateOld : public RfOperateBase
{
public:
    using OperatingClass = tarvel::vop::vtx::enums::OperatingClass;
    using OutputMode = tarvel::vop::vtx::enums::OutputMode;
    using OpStateAmpOut = tarvel::vop::vtx::enums::OpStateAmpOut;
    using AmpConfig = tarvel::vop::vtx::structs::RfOnMainAmpsAmpConfig;
    using PdConfig = tarvel::vop::vtx::structs::RfOnMainAmpsPdConfig;
    using RfOnPreAmps = tarvel::vop::vtx::structs::RfOnPreAmps;
    /// The action of an RF on (true) or off request; true on success.
    using Action = std::function<bool(bool)>;

    /// `unit` must outlive this object.
    explicit RfOperateOld(IUnit& unit);
    ~RfOperateOld() override;

    /// The unit's setting RfOnOffStopInCaseOfError.
    bool FollowError() const override;

    // The steps.
    /// The bias percentage of the class, then standby.
    bool SetAmpsBiasAndStandby(OperatingClass opClass) const;
    /// Keeps `amps` for MainAmpsConfig; every potentiometer at its
    /// maximum, then the configured thresholds (prePre, pre), the
    /// detectors' potentiometers, drain, gate, the main amplifiers'
    /// thresholds and pre-driver voltages, stopping at the first failure.
    bool ProtectionThresholds(OutputMode mode, std::vector<AmpConfig> const& amps,
                              std::vector<PdConfig> const& pds) const;
    /// The preamplifiers' module ports on, the main amplifiers to operate,
    /// the module ports muted when the unit is mute ready.
    bool SetAmpsOperate() const;
    /// Gains (the active preamplifier starts at `gainMin`, at least
    /// -15 dB), splitter and RF-off signal, target gains, then the
    /// preamplifiers to operate.
    bool PreAmpsOn(RfOnPreAmps const& settings) const;
    /// RF-off signal, splitter, attenuator at its maximum; failures only
    /// written.
    void PreAmpsOff() const;
    /// Unmuted, the main amplifiers off, pre-driver voltages 0, module
    /// ports off and the main amplifiers' supplies off; all run.
    bool MainAmpsOff() const;

    /// The configurations of the last ProtectionThresholds; empty before.
    std::vector<AmpConfig> MainAmpsConfig() const;

    // The system master's tests before an RF request.
    /// True when the unit is off for an on request (`on`), on for an off
    /// request; logged why not.
    static bool CheckState(StateRfOperate state, bool on);
    /// Runs `action`(true) unless the interlock is open and the stop
    /// setting is on (W19 through `logbook`); an interlock found open
    /// after the action writes W19 and, with the stop setting, undoes a
    /// successful action with `action`(false). `interlockOk` is the
    /// unit's interlock check before the action, which the action may
    /// change. Both functions must be set.
    static bool CheckInterlockAndDo(IUnit const& unit, bool& interlockOk, Action const& action,
                                    LogbookFunction const& logbook);
    /// The same over a flag that another thread clears when an interlock
    /// opens (the system master's): it is set before the interlock is read
    /// and only cleared by an open answer, so an opening reported during
    /// the read is kept.
    static bool CheckInterlockAndDo(IUnit const& unit, std::atomic<bool>& interlockOk, Action const& action,
                                    LogbookFunction const& logbook);

    // Building blocks.
    bool SetAmpsBias(OperatingClass opClass) const;
    bool SetAmpsOpState(amp::Role role, OpStateAmpOut state) const;
    void SetAmpsPotisMax() const;
    bool SetAmpsPotiThr(amp::Role role) const;
    bool SetAmpPotiThr(unsigned long long value, AmpOld& amp) const;
    bool SetPdsPotis(OutputMode mode, std::vector<PdConfig> const& pds) const;
    bool SetAmpsPotiDrain() const;
    bool SetAmpsPotiGate() const;
    bool SetAmpsPotiVoltPreDrv() const;
    bool SetAmpsPotiVoltPreDrvMin() const;
    bool SetAcbModulePorts(bool on) const;
    void CheckAmpsOverDrive() const;
    bool SetAmpGain(AmpOld& amp, bool initial, double gain) const;
    void SetAmpsEnableSplitter(bool on) const;
    void SetAmpsRfOff(bool off) const;
    void SetAmpsAttCtrlMax() const;
    using RfOperateBase::AddLogbookEntry;
    /// The entry with the address's parameters.
    void AddLogbookEntry(lgb::code::Code const& code, hw::BusModule const& address) const;
    /// A service entry of the error type, while the interlock is closed.
    void AddLogbookEntryServiceError(std::string const& text) const;
    std::vector<AmpOld*> GetAmpsPrePre() const;
    std::vector<AmpOld*> GetAmpsPrePreAndPre() const;

private:
    using PotiCommand = bool (AmpOld::*)(unsigned long long);

    /// The configured amplifiers of `role` with their configurations, in
    /// the configurations' order; addresses without a module skipped.
    std::vector<std::pair<AmpOld*, AmpConfig>> _configuredAmps(amp::Role role) const;
    /// `command` with the configuration's value of potentiometer `kind` on
    /// every configured main amplifier; a failure is `code`.
    bool _setConfiguredPotis(std::size_t kind, PotiCommand command, lgb::code::Code const& code) const;

    // Written by ProtectionThresholds, read by MainAmpsConfig on the
    // unit's threads: the mutex guards the copy.
    mutable std::mutex m_mutex;
    mutable std::vector<AmpConfig> mainAmpsConfig_;
};

} // namespace businesslogic::vtx

#pragma once

#include <array>
#include <mutex>
#include <optional>
#include <vector>

#include "TarvelVop/converter/vtx/enums/fg/PotiAmpPre.h"
#include "TarvelVop/converter/vtx/structs/fg/PreAmpCurrent.h"
#include "TarvelVop/converter/vtx/structs/fg/PreAmpGpio.h"
#include "TarvelVop/converter/vtx/structs/fg/PreAmpTemperature.h"
#include "TarvelVop/converter/vtx/structs/fg/PreAmpVoltage.h"
#include "unit/hw/AmpCallbacks.h"
#include "unit/hw/amps/Amp.h"
#include "unit/hw/amps/ToCheckTmpl.h"
#include "unit/hw/amps/fg/FgChecks.h"

namespace businesslogic::vtx {

/// The unit's view of one FG (or F) preamplifier board: the periodic
/// supervision of its temperatures, supply voltages, drain currents and
/// status lines against the unit's limits, the temperature summaries of
/// the fan control, its share of RF-on steps 2 and 3 (reference DACs and
/// gate-bias potentiometers from the board's assembly calibration, supply
/// checks that wait for the voltages to settle, input level, gain,
/// operate) and of RF-off step 1, and the gain accessors.
///
/// Every supervision row counts its failures in a row with its own counter
/// (limit 2, the module's repetition function): two service entries, then
/// the row's code at the third failure, then only log lines until reset().
/// A check answers false only when it wrote an error code in that run.
///
/// Threads: the checks run on the limit-check thread, reset and the steps
/// on the RF thread, the summaries on the fan thread. One mutex guards the
/// counters and the fault lines: every check and reset hold it. The steps
/// take no lock (they use no counter); a step check blocks its thread while
/// it waits (on the product clock). Board readings are copies. The board
/// and the unit's logbook functions that the callbacks name must outlive
/// the module; the callbacks record itself is not kept.
class AmpPreFg : public Amp<IAmpPreFg, hw::IPreAmpFg>
{
public:
    using PreAmpTemperature = tarvel::vop::vtx::structs::fg::PreAmpTemperature;
    using PreAmpVoltage = tarvel::vop::vtx::structs::fg::PreAmpVoltage;
    using PreAmpCurrent = tarvel::vop::vtx::structs::fg::PreAmpCurrent;
    using PreAmpGpio = tarvel::vop::vtx::structs::fg::PreAmpGpio;
    using PotiAmpPre = tarvel::vop::vtx::enums::fg::PotiAmpPre;

    /// Keeps `board`; touches no hardware.
    AmpPreFg(hw::IPreAmpFg& board, AmpCallbacks const& callbacks);

    /// Nothing to initialise: true.
    bool init() override;
    /// Re-arms every supervision row and fault line.
    void reset() override;
    /// preSense (E1) and preOven (W1) against the unit's limits read now.
    bool checkTemperatures(ILimitsTempGet const& limits) override;
    /// The seven supply rows.
    bool checkVoltages() override;
    /// The mean of preRef, preSense and preOven; NaN without a reading.
    double temperatureAverage() override;
    /// preSense, at least the smallest normalised double (also without a
    /// reading).
    double temperatureMax() override;

    /// The two drain currents against the unit's limits read now, their
    /// minima only when `unmuteCompleted`.
    bool checkCurrents(bool unmuteCompleted, ILimitsCurrentGet const& limits) override;
    /// E309 (preTempFail), E310 (preRfOverdrive) and E311 (preVgFail), each
    /// when its line is seen set (after start, reset or the line being
    /// clear): that run answers false; while a line stays set only a line
    /// once a minute. Without a status reading true.
    bool checkGpios() override;

    /// The three gate-bias potentiometers from the assembly calibration, in
    /// order, stopping at the first refusal (E207, E208, E209). `currents`
    /// is not used.
    bool onStep2SetConstBiasCurrents(BiasCurrents const& currents) override;
    /// -6 V from the ACB (E285) and +3.5 V filtered (E286), settled by 200 ms
    /// after `deadline`.
    bool onStep2CheckVoltages(TimePoint const& deadline) override;
    /// The drain supply at most 24.0 V (E202), +5 V filtered (E287), the
    /// 10 V and 15 V supplies (W288, W289), settled by 200 ms after
    /// `deadline`.
    bool onStep2CheckBeforeVoltage(TimePoint const& deadline) override;
    /// The reference DACs from the assembly calibration: odrRef, tempRef,
    /// dacVref 4095, then dacVref calibrated. Always true (a refusal is a
    /// warning). `thresholds` is not used.
    bool onStep2SetProtectionThresholds(BiasCurrents const& thresholds) override;

    /// Logs the overdrive line; always true (checkGpios reports it).
    bool onStep3CheckInputLevel() override;
    /// The board's initial gain; a refusal is E14.
    bool onStep3SetInitialGain(double gainDb) override;
    /// The board's gain, only logged.
    void onStep3SetTargetGain(double gainDb) override;
    /// Operating state operate; a refusal is E13.
    bool onStep3SetOperate() override;
    /// Operating state off; a refusal is E10.
    void offStep1SetPowerOff() override;
    double gainMin() const override;
    double gainMax() const override;
    bool gainSet(double gainDb) override;
    double gain0dB() const override;

    /// A copy of the board's temperature reading.
    std::optional<PreAmpTemperature> temps() const;
    using Amp::checkVolts;
    /// The rows as checks of the board's voltage reading read afresh at
    /// every attempt (no value while it is empty: "<name> not available"
    /// with the row's code), all rows tested: false when a row with an
    /// error code failed.
    bool checkVolts(TimePoint const& deadline, std::vector<VoltToCheckTmpl<PreAmpVoltage>> const& rows);
    /// One potentiometer; a refusal is E207, E208 or E209 (scalePwrInC
    /// none) and false.
    bool setPoti(PotiAmpPre poti, unsigned int value);
    /// One reference DAC each; a refusal is W291, W290 or W284.
    void preTempRef(unsigned int value);
    void preOdrRef(unsigned int value);
    void preDacVref(unsigned int value);

private:
    std::array<TempToCheckTmpl<PreAmpTemperature>, 2> m_temps;
    std::array<VoltToCheckRepTmpl<PreAmpVoltage>, 7> m_volts;
    std::array<CurrToCheckTmpl<PreAmpCurrent>, 2> m_currents;

    // Guards every counter above and the fault lines (the checks and reset
    // run on different threads).
    std::mutex m_mutex;
    FaultLine m_tempFail;
    FaultLine m_rfOverdrive;
    FaultLine m_vgFail;
};

} // namespace businesslogic::vtx

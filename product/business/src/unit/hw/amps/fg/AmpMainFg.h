#pragma once

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TarvelVop/converter/vtx/structs/fg/MainAmpDrivers.h"
#include "TarvelVop/converter/vtx/structs/fg/MainAmpGpio.h"
#include "TarvelVop/converter/vtx/structs/fg/MainAmpTemperature.h"
#include "TarvelVop/converter/vtx/structs/fg/MainAmpTransistors.h"
#include "TarvelVop/converter/vtx/structs/fg/MainAmpVoltage.h"
#include "unit/hw/AmpCallbacks.h"
#include "unit/hw/GateDrvToCheck.h"
#include "unit/hw/amps/Amp.h"
#include "unit/hw/amps/AmpPowerTransistor.h"
#include "unit/hw/amps/ToCheckTmpl.h"
#include "unit/hw/amps/fg/FgChecks.h"

namespace businesslogic::vtx {

/// The unit's view of one FG main amplifier board: the periodic
/// supervision of its temperatures, supply voltages, driver and transistor
/// currents and fault lines against the unit's limits, the temperature
/// summaries of the fan control, and its share of the RF sequences.
///
/// Every periodic check counts its failures in a row with its own counter
/// (limit 2, the module's repetition function): two service entries, then
/// the check's code at the third failure, then only log lines until
/// reset(). A check answers false only when it wrote an error code.
///
/// Threads: the checks run on the limit-check thread, reset on the RF
/// thread, the summaries on the fan thread. One mutex guards the counters,
/// the power transistors and the fault-line flags: every check and reset
/// hold it. The fault-line listener runs on the board's delivery thread and
/// takes only a small lock of its own; the destructor waits for a listener
/// already running and keeps it from reaching the module afterwards. The
/// RF steps and the outputs run on the RF thread, one at a time, and take
/// no lock: they use none of the counters, and the after-minimum flag is
/// theirs alone. A time-limited step blocks its thread while it waits (on
/// the product clock). The board and the callbacks must outlive the module.
class AmpMainFg : public Amp<IAmpMainFg, hw::IMainAmpFg>
{
public:
    using MainAmpTemperature = tarvel::vop::vtx::structs::fg::MainAmpTemperature;
    using MainAmpTransistors = tarvel::vop::vtx::structs::fg::MainAmpTransistors;
    using MainAmpVoltage = tarvel::vop::vtx::structs::fg::MainAmpVoltage;
    using MainAmpGpio = tarvel::vop::vtx::structs::fg::MainAmpGpio;
    using MainAmpDrivers = tarvel::vop::vtx::structs::fg::MainAmpDrivers;
    using TransistorGetter = std::function<double(MainAmpTransistors const&)>;

    /// The two counters of a current with a lower and an upper limit, the
    /// lower one first.
    class ToCheckMinMaxRep
    {
    public:
        explicit ToCheckMinMaxRep(RepetitionFunction const& repetition);

        /// Both counts to 0.
        void reset() const;

        std::unique_ptr<helper::CheckRepetition> min;
        std::unique_ptr<helper::CheckRepetition> max;
    };

    /// Keeps `board` and `callbacks`; touches no hardware.
    AmpMainFg(hw::IMainAmpFg& board, AmpCallbacks const& callbacks);
    /// Ends the fault-line listener, waiting for one already running.
    ~AmpMainFg() override;

    /// Connects the fault-line listener: each new fault-line value with
    /// tempFail or vgFail set writes the service entry "Temp Fail occured
    /// for amp 0.2" / "VG Fail occured for amp 0.2". Always true; a second
    /// call replaces the listener.
    bool init() override;
    /// Re-arms every check of the module (counters, transistors, fault
    /// lines); the after-minimum flag and the bias maxima stay.
    void reset() override;
    /// pixi[0], pixi[1], pas[0], pas[2], pas[4] and drv against the unit's
    /// limits read now (E1).
    bool checkTemperatures(ILimitsTempGet const& limits) override;
    /// The thirteen supply rows.
    bool checkVoltages() override;
    /// Of the pixi, transistor and driver temperatures present: their mean
    /// (NaN without any) and their maximum (the smallest normalised double
    /// without any), in degrees Celsius.
    double temperatureAverage() override;
    double temperatureMax() override;

    /// The pre-driver and driver drain currents (minima only when
    /// `unmuteCompleted`), the driver gate current, then the six power
    /// transistors.
    bool checkCurrents(bool unmuteCompleted, ILimitsCurrentGet const& limits) override;
    /// E309 for tempFail and E311 for vgFail when the line is seen set for
    /// the first time (after start, reset or the line being clear): that run
    /// answers false; while a line stays set only a line once a minute.
    bool checkGpios() override;

    // The RF-sequence steps, in the order the sequence calls them. A
    // deadline is the time point up to which a voltage may settle; a row
    // still outside its window 200 ms after it writes its code. Only error
    // codes fail a step.

    /// DAC vGatePreDrv to the first value (voltGatePre).
    bool onStep2SetConstBiasCurrents(BiasCurrents const& currents) override;
    /// The filtered supplies -5 V, -3.5 V, +5 V and +3.5 V (E7, E294, E287,
    /// E286).
    bool onStep2CheckVoltages(TimePoint const& deadline) override;
    /// Before Vdd is switched on: Vdd at most 24.0 V (E202), the switched
    /// supply at most 1.0 V (W295).
    bool onStep2CheckBeforeVoltage(TimePoint const& deadline) override;
    /// DAC tempTest to the third value; always true (a refusal is W291).
    bool onStep2SetProtectionThresholds(BiasCurrents const& thresholds) override;
    /// Gate line zeroGate off; a refusal is E293.
    bool onStep1SetRfControlGateVoltage() override;
    /// Vdd on (line vdd1Off false).
    bool onStep2SetVoltage() override;
    /// Vdd, the pre-supply and the switched supply against their minima,
    /// one row after the other (W202, W226, W296 for each that did not
    /// come up); keeps whether at least one came up.
    void onStep2CheckAfterVoltageMin(TimePoint const& deadline) override;
    bool onStep2AllChecksAfterVoltageMinFailed() const override;
    /// The pre-supply at most 16.0 V (E297, false, nothing else tested),
    /// then the switched supply within Vdd ± 0.5 V (W298 only).
    bool onStep2CheckAfterVoltageMax(TimePoint const& deadline) override;
    /// The seven gate currents within -2.0 mA..5.0 mA: one W97 naming each
    /// outside; the sequence goes on in any case.
    void onStep2CheckGateCurrents() override;
    /// setBiasPercent(percent, true) with the RF inhibit lifted around it.
    /// Throws std::bad_function_call when the callbacks' RF-inhibit
    /// function is empty (the unit hardware sets it at init).
    bool onStep2SetBiasPercent(unsigned percent) override;
    /// Operating state operate; a refusal is E13.
    bool onStep2SetPower() override;
    /// Operating state off; a refusal is E10.
    bool offStep2SetOff() override;
    /// DAC vGatePreDrv to 0.
    bool offStep2SetConstBiasCurrents0() override;
    /// Vdd off (line vdd1Off true).
    bool offStep2SetVoltageOff() override;
    /// After Vdd is switched off: Vdd at most 3.0 V (W217), the switched
    /// supply at most 3.0 V (E295).
    bool offStep2CheckVoltages(TimePoint const& deadline) override;
    /// Gate line zeroGate on; a refusal is E293.
    bool offStep3SetRfControlGateVoltageOff() override;
    /// The board's calibration (blocks for it): the numbers of the
    /// transistors that failed, as the board reports them ({0} when the
    /// command itself failed).
    std::set<unsigned int> biasCurrentCalibration() override;

    /// `percent` of each bias maximum (unsigned 64-bit, truncated), sent
    /// as by setBiasCurrents; then the operating state standby when that
    /// succeeded. No bound on `percent`.
    bool setBiasPercent(unsigned percent, bool isError);
    /// The six transistor currents, then (only when they were taken) the
    /// driver currents, in mA. A refusal writes E44 and answers false, or
    /// with `isError` false W44 and true.
    bool setBiasCurrents(std::array<unsigned long long, 6> const& currents, MainAmpDrivers const& drivers,
                         bool isError);
    /// Change a bias maximum (mA); an index beyond the six transistors is
    /// logged and changes nothing. Not synchronised with the steps.
    void setMaxTrans(unsigned index, unsigned long long milliAmpere);
    void setMaxDrv(unsigned long long milliAmpere);
    void setMaxPreDrv(unsigned long long milliAmpere);

    // The board's single outputs, each logged with the module's identity;
    // a refusal writes the code given (vPreOn none).

    /// Line vdd1Off (true: Vdd off); E212.
    bool vdd1Off(bool off);
    void vPreOn(bool on);
    /// Line zeroGate; E293, or W293 when `warning`: false on a refusal in
    /// both cases.
    bool zeroGate(bool value, bool warning);
    /// DAC vGatePreDrv; E292.
    bool voltGatePre(unsigned int value);
    /// DAC tempTest; W291.
    void tempTest(unsigned int value);

    using Amp::checkVolts;
    /// The rows as checks of the board's voltage reading read afresh at
    /// every attempt (no value while it is empty: "<name> not available"
    /// with the row's code), see Amp::checkVoltagesByTime.
    bool checkVolts(TimePoint const& deadline, std::vector<VoltToCheckTmpl<MainAmpVoltage>> const& rows, bool all);

    /// Appends a check of `range` over `getter` of the reading (no value
    /// while the reading is empty) counted by `counter`. The entry refers
    /// to `reading` and `counter`, which must outlive the list.
    static void add(std::vector<hw::ToCheckRangeRepetition>& list, hw::CheckRange const& range,
                    std::optional<MainAmpTransistors> const& reading, TransistorGetter getter,
                    helper::CheckRepetition& counter);

    /// Bias currents at 100 %, in mA.
    std::array<unsigned long long, 6> const& transistorBiasMax() const { return m_transistorBiasMax; }
    unsigned long long driverBiasMax() const { return m_driverBiasMax; }
    unsigned long long preDriverBiasMax() const { return m_preDriverBiasMax; }

private:
    struct FaultLineListener;

    /// Writes the service entries of a new fault-line value; called by the
    /// listener under its own lock.
    void writeFaultLines(MainAmpGpio const& gpio);
    /// The name of a board output in the log: "mainAmpFG.0.2:vdd1Off".
    std::string outputName(char const* operation) const;

    /// The RF-inhibit function of the RF steps, read when the step runs.
    AmpCallbacks const& m_callbacks;
    std::array<unsigned long long, 6> m_transistorBiasMax{4000, 4000, 4000, 4000, 4000, 4000};
    unsigned long long m_driverBiasMax = 4000;
    unsigned long long m_preDriverBiasMax = 500;
    bool m_afterMinimum = false;
    std::array<TempToCheckTmpl<MainAmpTemperature>, 2> m_pixiTemps;
    std::array<TempToCheckTmpl<MainAmpTransistors>, 4> m_transistorTemps;
    std::array<VoltToCheckRepTmpl<MainAmpVoltage>, 13> m_volts;
    ToCheckMinMaxRep m_preDrain;
    ToCheckMinMaxRep m_drvDrain;
    /// The counters GateDrvToCheck refers to.
    ToCheckMinMaxRep m_drvGateCounters;
    GateDrvToCheck m_drvGate;
    std::array<std::unique_ptr<AmpPowerTransistor>, 6> m_transistors;

    // Guards every counter above, the transistors and the two fault lines below
    // (the checks and reset run on different threads).
    std::mutex m_mutex;
    FaultLine m_tempFail;
    FaultLine m_vgFail;

    std::shared_ptr<FaultLineListener> m_listener;
};

} // namespace businesslogic::vtx

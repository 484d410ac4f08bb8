#pragma once

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "TarvelVop/converter/vtx/structs/fg/MainAmpGpio.h"
#include "TarvelVop/converter/vtx/structs/fg/MainAmpTemperature.h"
#include "TarvelVop/converter/vtx/structs/fg/MainAmpTransistors.h"
#include "TarvelVop/converter/vtx/structs/fg/MainAmpVoltage.h"
#include "unit/hw/AmpCallbacks.h"
#include "unit/hw/GateDrvToCheck.h"
#include "unit/hw/amps/Amp.h"
#include "unit/hw/amps/AmpPowerTransistor.h"
#include "unit/hw/amps/ToCheckTmpl.h"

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
/// board and the callbacks must outlive the module.
class AmpMainFg : public Amp<IAmpMainFg, hw::IMainAmpFg>
{
public:
    using MainAmpTemperature = tarvel::vop::vtx::structs::fg::MainAmpTemperature;
    using MainAmpTransistors = tarvel::vop::vtx::structs::fg::MainAmpTransistors;
    using MainAmpVoltage = tarvel::vop::vtx::structs::fg::MainAmpVoltage;
    using MainAmpGpio = tarvel::vop::vtx::structs::fg::MainAmpGpio;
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

    // The RF-sequence steps and the bias-current calibration: not built
    // yet; each logs an error and refuses (false, or every transistor
    // failed), and none reaches the board.
    bool onStep2SetConstBiasCurrents(BiasCurrents const& currents) override;
    bool onStep2CheckVoltages(TimePoint const& deadline) override;
    bool onStep2CheckBeforeVoltage(TimePoint const& deadline) override;
    bool onStep2SetProtectionThresholds(BiasCurrents const& thresholds) override;
    bool onStep1SetRfControlGateVoltage() override;
    bool onStep2SetVoltage() override;
    void onStep2CheckAfterVoltageMin(TimePoint const& deadline) override;
    bool onStep2AllChecksAfterVoltageMinFailed() const override;
    bool onStep2CheckAfterVoltageMax(TimePoint const& deadline) override;
    void onStep2CheckGateCurrents() override;
    bool onStep2SetBiasPercent(unsigned percent) override;
    bool onStep2SetPower() override;
    bool offStep2SetOff() override;
    bool offStep2SetConstBiasCurrents0() override;
    bool offStep2SetVoltageOff() override;
    bool offStep2CheckVoltages(TimePoint const& deadline) override;
    bool offStep3SetRfControlGateVoltageOff() override;
    std::set<unsigned int> biasCurrentCalibration() override;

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
    /// E309/E311 once per time the line is seen set.
    bool checkFaultLine(bool set, bool& seen, lgb::code::Code const& code, char const* name);
    bool notBuilt(char const* operation) const;

    /// The RF-inhibit function of the RF steps.
    [[maybe_unused]] AmpCallbacks const& m_callbacks;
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

    // Guards every counter above, the transistors and the two flags below
    // (the checks and reset run on different threads).
    std::mutex m_mutex;
    /// The fault line was set in the last run that read it.
    bool m_tempFailSeen = false;
    bool m_vgFailSeen = false;

    std::shared_ptr<FaultLineListener> m_listener;
};

} // namespace businesslogic::vtx

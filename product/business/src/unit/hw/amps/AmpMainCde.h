#pragma once

#include "unit/hw/AmpCallbacks.h"
#include "unit/hw/amps/Amp.h"

namespace businesslogic::vtx {

/// The main amplifier of the CDE boards in the new-generation sequences:
/// a stub whose supervision and steps answer at once. Only switching the
/// operating state and the bias-current calibration reach the board; the
/// old-generation view (AmpOld) is what really drives a CDE unit.
/// Threads: as Amp.
class AmpMainCde : public Amp<IAmpMainCde, hw::IMainAmpCde>
{
public:
    /// Keeps `board`; takes the callbacks' logbook functions.
    AmpMainCde(hw::IMainAmpCde& board, AmpCallbacks const& callbacks);

    bool init() override;
    void reset() override;
    /// False: no temperature of this board is supervised here.
    bool checkTemperatures(ILimitsTempGet const& limits) override;
    bool checkVoltages() override;
    /// 0.0, with a warning that nothing is measured here.
    double temperatureAverage() override;
    double temperatureMax() override;

    /// False: no current of this board is supervised here.
    bool checkCurrents(bool unmuteCompleted, ILimitsCurrentGet const& limits) override;
    bool checkGpios() override;
    bool onStep2SetConstBiasCurrents(BiasCurrents const& currents) override;
    bool onStep2CheckVoltages(TimePoint const& deadline) override;
    bool onStep2CheckBeforeVoltage(TimePoint const& deadline) override;
    /// False: the thresholds are the old generation's.
    bool onStep2SetProtectionThresholds(BiasCurrents const& thresholds) override;

    bool onStep1SetRfControlGateVoltage() override;
    bool onStep2SetVoltage() override;
    void onStep2CheckAfterVoltageMin(TimePoint const& deadline) override;
    bool onStep2AllChecksAfterVoltageMinFailed() const override;
    bool onStep2CheckAfterVoltageMax(TimePoint const& deadline) override;
    void onStep2CheckGateCurrents() override;
    bool onStep2SetBiasPercent(unsigned percent) override;
    /// The board to operate (E13 when it fails).
    bool onStep2SetPower() override;
    /// The board off (E10 when it fails).
    bool offStep2SetOff() override;
    bool offStep2SetConstBiasCurrents0() override;
    bool offStep2SetVoltageOff() override;
    bool offStep2CheckVoltages(TimePoint const& deadline) override;
    bool offStep3SetRfControlGateVoltageOff() override;
    /// The board's calibration result, unchanged.
    std::set<unsigned int> biasCurrentCalibration() override;
};

} // namespace businesslogic::vtx

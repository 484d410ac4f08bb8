#pragma once

#include "unit/hw/AmpCallbacks.h"
#include "unit/hw/amps/Amp.h"

namespace businesslogic::vtx {

/// The preamplifier of the CDE boards in the new-generation sequences: a
/// stub whose supervision and steps answer at once. Only switching to
/// operate and the gain reach the board. Threads: as Amp.
class AmpPreCde : public Amp<IAmpPreCde, hw::IPreAmpCde>
{
public:
    /// Keeps `board`; takes the callbacks' logbook functions.
    AmpPreCde(hw::IPreAmpCde& board, AmpCallbacks const& callbacks);

    bool init() override;
    void reset() override;
    /// False: no temperature of this board is supervised here.
    bool checkTemperatures(ILimitsTempGet const& limits) override;
    bool checkVoltages() override;
    /// 0.0, with a warning that nothing is measured here.
    double temperatureAverage() override;
    double temperatureMax() override;

    bool checkCurrents(bool unmuteCompleted, ILimitsCurrentGet const& limits) override;
    bool checkGpios() override;
    bool onStep2SetConstBiasCurrents(BiasCurrents const& currents) override;
    bool onStep2CheckVoltages(TimePoint const& deadline) override;
    bool onStep2CheckBeforeVoltage(TimePoint const& deadline) override;
    /// False: the thresholds are the old generation's.
    bool onStep2SetProtectionThresholds(BiasCurrents const& thresholds) override;

    bool onStep3CheckInputLevel() override;
    bool onStep3SetInitialGain(double gainDb) override;
    void onStep3SetTargetGain(double gainDb) override;
    /// The board to operate (E13 when it fails).
    bool onStep3SetOperate() override;
    void offStep1SetPowerOff() override;
    /// The board's values and answers, unchanged.
    double gainMin() const override;
    double gainMax() const override;
    bool gainSet(double gainDb) override;
    double gain0dB() const override;
};

} // namespace businesslogic::vtx

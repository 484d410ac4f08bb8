#pragma once

#include "amps/PreAmpBase.h"
#include "businesslogic/vtx/hw/amps/cde/IPreAmpCde.h"

namespace businesslogic::vtx::hw {

/// The attenuator setting for `gainDb` with 0 dB at setting `g0`: g0 − 4 ×
/// gain, truncated toward zero; 0 where that is negative.
unsigned int dbToRfAtt(double gainDb, double g0);

/// The CDE preamplifier board. Its gain range comes from the calibration's
/// rfAttFor0dBGain (g0, read afresh at every use): gainMax g0 / 4
/// (attenuator 0), gainMin (⌊g0⌋ − 127) / 4 (attenuator 127).
///
/// Threads as PreAmpBase; the calibration value carries its own lock.
class PreAmpCde : public PreAmpBase<IPreAmpCde>
{
public:
    static constexpr unsigned int kRfAttMax = 127;
    static constexpr double kDbPerStep = 0.25;

    /// Builds the board (reading the typeplate) and runs init. Throws what
    /// Board throws.
    PreAmpCde(const BusModule& address, tarvel::vop::vtx::enums::AmpType type, Internals&& internals);

    /// Each also stores its limit as the one gain() checks.
    double gainMin() const override;
    double gainMax() const override;
    /// rfAttFor0dBGain.
    double gain0dB() const override;
    bool doSetGainRamped(double start, double end, double step) override;

    /// Oscillator off, peak reset on, vAttCtrl 4095, RF off off, splitter
    /// off, thrPwrIn 4095; every step runs, the result is their AND.
    bool init();

protected:
    std::optional<GainRange> calibratedGainRange() const override;

private:
    double _g0() const;
    static double _min(double g0);
    static double _max(double g0);
};

} // namespace businesslogic::vtx::hw

#pragma once

#include <optional>
#include <sstream>
#include <string>

#include "HwLog.h"
#include "amps/BaseAmp.h"

namespace businesslogic::vtx::hw {

/// Start of a gain ramp from `current` to `target` (dB) with `floor`: the
/// current gain raised to the floor, except that a ramp down to a target
/// under the floor becomes one half-dB step up to it (target − 0.5).
double calcStartValdB(double current, double target, double floor);

/// A gain range in dB, both ends included.
struct GainRange
{
    double min = 0.0;
    double max = 0.0;
};

namespace detail {
// The log lines of PreAmpBase, kept out of the template.
void logGainRequest(double gain);
void logGainNotInRange(double min, double max, double gain);
void logGainOutsideCalibration(const GainRange& range, double gain);
void logRequestedGain(const char* operation, const std::optional<double>& requested);
void logInitGain(double gain);
void logRampStart(double start, double target);
void logRampFailed(double target, tarvel::vop::vtx::enums::AmpType type, const BusModule& address);
} // namespace detail

/// The base of the preamplifier boards (I: IPreAmpCde or IPreAmpFg): the
/// gain range, the requested gain applied at operate, and the ramp from the
/// last gain set. The concrete board supplies the limits (gainMin/gainMax,
/// storing them with storeGainMin/storeGainMax), its calibrated range and
/// the ramp itself (doSetGainRamped).
///
/// Threads: nothing here is locked; the business logic calls the gain and
/// state operations of one board from one thread at a time.
template <class I>
class PreAmpBase : public BaseAmp<I>
{
public:
    static constexpr double kInitialGainLimit = 31.75;
    static constexpr double kGainFloor = -12.0;
    static constexpr double kRampStep = 0.5;

    PreAmpBase(const BusModule& address, tarvel::vop::vtx::enums::AmpType type,
               typename BaseAmp<I>::Internals&& internals)
        : BaseAmp<I>(address, type, std::move(internals))
    {
    }

    bool gain(double g) override
    {
        detail::logGainRequest(g);
        if (g > m_gainMax || g < m_gainMin) {
            detail::logGainNotInRange(m_gainMin, m_gainMax, g);
            return false;
        }
        // Only a warning: RF-on sequences request gains beyond the
        // calibrated range and rely on the hardware clamping them.
        if (const auto range = calibratedGainRange(); range && (g < range->min || g > range->max)) {
            detail::logGainOutsideCalibration(*range, g);
        }
        m_requestedGain = g;
        detail::logRequestedGain("gain", m_requestedGain);
        if (this->opState() != tarvel::vop::vtx::enums::OpStateAmpOut::operate) {
            return true;
        }
        return setGainRamped(g);
    }

    bool initGain(double g) override
    {
        detail::logInitGain(g);
        m_currentGain = g;
        return true;
    }

    bool setToOperate() override
    {
        detail::logRequestedGain("setToOperate", m_requestedGain);
        if (!m_requestedGain) {
            return true;
        }
        return setGainRamped(*m_requestedGain);
    }

    bool setToStandby() override { return true; }

    /// Forgets the hardware gain (back to −12 dB) and sends nothing; keeps
    /// the requested gain.
    bool setToOff() override
    {
        m_currentGain = kGainFloor;
        return true;
    }

    /// Ramps from the current gain to `target` in 0.5 dB steps; on success
    /// `target` becomes the current gain.
    bool setGainRamped(double target)
    {
        const double start = calcStartValdB(m_currentGain, target, kGainFloor);
        detail::logRampStart(start, target);
        const bool ok = doSetGainRamped(start, target, kRampStep);
        if (ok) {
            m_currentGain = target;
        } else {
            detail::logRampFailed(target, this->type(), this->addr());
        }
        return ok;
    }

    /// The gain the hardware was last set to, dB.
    double currentGain() const { return m_currentGain; }
    /// The last gain accepted by gain().
    std::optional<double> requestedGain() const { return m_requestedGain; }

    /// The ramp: from `start` to `end` in steps of `step` (dB). True when
    /// the board took every step.
    virtual bool doSetGainRamped(double start, double end, double step) = 0;

protected:
    /// The range the board's calibration covers now, or nothing when it has
    /// none; gain() warns outside it. Must not call gainMin()/gainMax(),
    /// which would store the limits gain() checks against.
    virtual std::optional<GainRange> calibratedGainRange() const = 0;

    /// For gainMin()/gainMax() of the concrete board: the limits gain()
    /// checks from then on.
    void storeGainMin(double min) const { m_gainMin = min; }
    void storeGainMax(double max) const { m_gainMax = max; }

private:
    // Written by the const limit getters, which store what they computed.
    mutable double m_gainMin = -kInitialGainLimit;
    mutable double m_gainMax = kInitialGainLimit;
    std::optional<double> m_requestedGain;
    double m_currentGain = kGainFloor;
};

} // namespace businesslogic::vtx::hw

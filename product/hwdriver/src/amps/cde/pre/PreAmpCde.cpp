/*
 * Puts the CDE preamplifier into its start state and converts gain in dB to attenuator settings.
 * Both the gain limits and the ramps rest on g0, the calibrated setting for 0 dB, from which each
 * dB of gain takes four steps.
 */
#include "amps/cde/pre/PreAmpCde.h"

#include "HwLog.h"

namespace businesslogic::vtx::hw {

using tarvel::vop::vtx::enums::AmpType;
using tarvel::vop::vtx::enums::cde::DacAmpPre;

namespace {

constexpr unsigned int kDacMax = 4095;
constexpr double kStepsPerDb = 4.0;

} // namespace

unsigned int dbToRfAtt(double gainDb, double g0)
{
    // With g0 = 40, 5 dB gives 40 - 20 = 20, while 12 dB gives -8 and is held at 0, as a negative
    // double must not be converted to unsigned.
    const double setting = g0 - kStepsPerDb * gainDb;
    return setting < 0.0 ? 0u : static_cast<unsigned int>(setting);
}

PreAmpCde::PreAmpCde(const BusModule& address, AmpType type, Internals&& internals)
    : PreAmpBase(address, type, std::move(internals))
{
    init();
}

bool PreAmpCde::init()
{
    KX_HW_LOG(debug, "src/amps/cde/pre/PreAmpCde:init " << type() << addr().dotted());
    auto& o = out();
    // Every step runs whatever the earlier ones gave.
    bool ok = o.EnableOsc(false);
    ok = o.PkReset(true) && ok;
    ok = o.dacSet(DacAmpPre::vAttCtrl, kDacMax) && ok;
    ok = o.RfOff(false) && ok;
    ok = o.EnableSplitter(false) && ok;
    ok = o.dacSet(DacAmpPre::thrPwrIn, kDacMax) && ok;
    return ok;
}

double PreAmpCde::_g0() const
{
    return tp().ampCal().rfAttFor0dBGain.value();
}

double PreAmpCde::_min(double g0)
{
    // Uses the whole part of g0, unlike _max: g0 = 40.6 gives (40 - 127) * 0.25 = -21.75 here and
    // 10.15 there.
    return (static_cast<double>(static_cast<long long>(g0)) - kRfAttMax) * kDbPerStep;
}

double PreAmpCde::_max(double g0)
{
    return g0 * kDbPerStep;
}

double PreAmpCde::gainMin() const
{
    const double min = _min(_g0());
    storeGainMin(min);
    return min;
}

double PreAmpCde::gainMax() const
{
    const double max = _max(_g0());
    storeGainMax(max);
    return max;
}

double PreAmpCde::gain0dB() const
{
    return _g0();
}

std::optional<GainRange> PreAmpCde::calibratedGainRange() const
{
    if (!isInitialized()) {
        return std::nullopt;
    }
    const double g0 = _g0();
    // Uses the static helpers because gainMin and gainMax would also store the limits.
    return GainRange{_min(g0), _max(g0)};
}

bool PreAmpCde::doSetGainRamped(double start, double end, double step)
{
    const unsigned int from = dbToRfAtt(start, _g0());
    const unsigned int to = dbToRfAtt(end, _g0());
    // Rising gain means falling settings: with g0 = 40, a ramp from 0 to 5 dB runs from 40 to 20,
    // and a step of 0.5 dB becomes 2.
    return out().gainRamped(from, to, static_cast<unsigned int>(step * kStepsPerDb));
}

} // namespace businesslogic::vtx::hw

#include "amps/fg/pre/PreAmpFg.h"

#include <bitset>

#include "HwLog.h"
#include "amps/GainCalculator.h"

namespace businesslogic::vtx::hw {

using tarvel::vop::vtx::enums::AmpType;
using tarvel::vop::vtx::enums::fg::DacAmpPre;

namespace {

constexpr unsigned int kAcgAdjustStart = 2237;
constexpr double kDigitalStepsPerDb = 2.0;

} // namespace

bool isDigitalGainAttNeeded(unsigned int next, unsigned int last)
{
    return next != last;
}

PreAmpFg::PreAmpFg(const BusModule& address, AmpType type, Internals&& internals)
    : PreAmpBase(address, type, std::move(internals))
{
    init();
}

bool PreAmpFg::init()
{
    // The attenuator goes to 63 without being recorded, so the first ramp
    // drives it in any case.
    out().digitalGainSet(std::bitset<6>().set());
    out().dacSet(DacAmpPre::acgAdjust, kAcgAdjustStart);
    const auto cal = tp().assemblyCal().value();
    return out().assemblyInit(cal);
}

double PreAmpFg::gainMin() const
{
    const double min = -gain0dB();
    storeGainMin(min);
    return min;
}

double PreAmpFg::gainMax() const
{
    const double max = kDigitalRangeDb - gain0dB();
    storeGainMax(max);
    return max;
}

double PreAmpFg::gain0dB() const
{
    return tp().cal().gain0dB.value();
}

std::optional<GainRange> PreAmpFg::calibratedGainRange() const
{
    if (!isInitialized()) {
        return std::nullopt;
    }
    const double g0 = gain0dB();
    return GainRange{-g0, kDigitalRangeDb - g0};
}

bool PreAmpFg::setToOff()
{
    m_lastDigital = kUnknownDigital;
    return PreAmpBase::setToOff();
}

bool PreAmpFg::doSetGainRamped(double start, double end, double step)
{
    const GainCalculator from(start, gain0dB());
    const GainCalculator to(end, gain0dB());
    if (isDigitalGainAttNeeded(to.digital(), m_lastDigital)) {
        const auto steps = static_cast<unsigned int>(step * kDigitalStepsPerDb);
        KX_HW_LOG(info, "Ramp gain from " << start << " dB (" << from.digital() << ") to " << end << " dB ( "
                                          << to.digital() << ") with " << step << " dB steps (" << steps << ")");
        if (!out().gainRamped(from.digital(), to.digital(), steps)) {
            // Where a refused ramp left the attenuator is not known: the
            // next ramp must drive it again.
            m_lastDigital = kUnknownDigital;
            return false;
        }
        m_lastDigital = to.digital();
    }
    // The analog value is at least 2237 (the rest below one digital step
    // is under 0.5 dB), never negative.
    return out().dacSet(DacAmpPre::acgAdjust, static_cast<unsigned int>(to.analog()));
}

} // namespace businesslogic::vtx::hw

/*
 * Splits a total gain into a coarse attenuator setting and a fine analog value, which is derived
 * from the coarse one and so must be computed after it.
 */
#include "amps/GainCalculator.h"

#include <cmath>

#include "HwLog.h"

namespace businesslogic::vtx::hw {

double calcDigital(double total)
{
    // Rounding up lets the setting provide at least the total: 10.3 dB gives 63 - 21 = 42, which
    // is 10.5 dB, and the analog part takes back 0.2 dB (2397).
    return GainCalculator::kDigitalGainMax - std::ceil(2.0 * total);
}

double calcAnalogDb(double total, double digital)
{
    return total - (GainCalculator::kDigitalGainMax - digital) * GainCalculator::kDigitalStepDb;
}

int calcAnalog(double total, double digital)
{
    return static_cast<int>(
        std::lround(calcAnalogDb(total, digital) * GainCalculator::kAnalogCountsPerDb + GainCalculator::kAnalogZero));
}

GainCalculator::GainCalculator(double gain, double gain0dB)
{
    const double total = gain + gain0dB;
    const double digital = calcDigital(total);
    // Converting a negative double to unsigned is undefined, hence the limit before the cast. At
    // 32 dB the setting is 0 and the analog part carries the remaining 0.5 dB (2769).
    m_digital = digital < 0.0 ? 0u : static_cast<unsigned int>(digital);
    m_analog = calcAnalog(total, m_digital);
    KX_HW_LOG(info, "Gain " << gain << ", 0dBGain " << gain0dB << ", analog value: " << m_analog
                            << ", digital value: " << m_digital);
    if (m_digital > kDigitalGainMax) {
        KX_HW_LOG(warning, "digital attenuator value " << m_digital << " > max -> use DIGITAL_GAIN_MAX value "
                                                       << kDigitalGainMax);
        m_digital = kDigitalGainMax;
    }
}

} // namespace businesslogic::vtx::hw

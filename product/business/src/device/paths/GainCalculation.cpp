/*
 * Scales a gain register value to two user-gain limits that lie 31.75 dB (127 steps) apart.
 */
#include "device/paths/GainCalculation.h"

#include <cstdint>

namespace businesslogic::vtx {

double GainCalculation::max() const
{
    return static_cast<double>(m_value) * 0.25;
}

double GainCalculation::min() const
{
    // Widened to signed first, because unsigned subtraction would wrap below 127; 100 gives -27
    // steps, or -6.75 dB.
    return static_cast<double>(static_cast<std::int64_t>(m_value) - 127) * 0.25;
}

} // namespace businesslogic::vtx

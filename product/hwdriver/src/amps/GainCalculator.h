#pragma once

// The split of an FG preamplifier gain into the setting of its 6-bit digital
// step attenuator (0.5 dB a step, 63 the most attenuation) and the value of
// its analog gain-control DAC for the remainder below one step.

namespace businesslogic::vtx::hw {

/// 63 − ⌈2 × total⌉: the digital setting for a total gain in dB, before it is
/// limited (negative above 31.5 dB, above 63 below 0 dB).
double calcDigital(double total);
/// The part of `total` (dB) that the digital setting `digital` does not
/// provide: total − (63 − digital) × 0.5.
double calcAnalogDb(double total, double digital);
/// calcAnalogDb × 532 + 2503, to the nearest integer (halves away from 0).
int calcAnalog(double total, double digital);

/// A gain split once at construction; a plain value afterwards. Any thread.
class GainCalculator
{
public:
    static constexpr unsigned int kDigitalGainMax = 63;
    static constexpr double kDigitalStepDb = 0.5;
    static constexpr int kAnalogCountsPerDb = 266 * 2;
    static constexpr int kAnalogZero = 2503;

    /// Splits `gain` + `gain0dB` (dB). Logs the split at info level; a total
    /// below 0 dB is limited to setting 63 with a warning, its analog value
    /// staying the one computed for the unlimited setting.
    GainCalculator(double gain, double gain0dB);

    /// The attenuator setting, 0 to 63.
    unsigned int digital() const { return m_digital; }
    /// The analog gain-control DAC value.
    int analog() const { return m_analog; }

private:
    unsigned int m_digital = 0;
    int m_analog = 0;
};

} // namespace businesslogic::vtx::hw

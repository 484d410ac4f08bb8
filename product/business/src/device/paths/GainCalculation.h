#pragma once

namespace businesslogic::vtx {

/// The user-gain range of a CDE-generation pre-amplifier from its gain
/// register value (the attenuation for 0 dB gain), in steps of 0.25 dB.
/// Plain value.
class GainCalculation
{
public:
    explicit GainCalculation(unsigned value) : m_value(value) {}

    /// value × 0.25 dB.
    double max() const;
    /// (value − 127) × 0.25 dB, negative below 127.
    double min() const;

private:
    unsigned m_value;
};

} // namespace businesslogic::vtx

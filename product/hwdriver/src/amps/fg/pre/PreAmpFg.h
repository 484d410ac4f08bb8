#pragma once

#include "amps/PreAmpBase.h"
#include "businesslogic/vtx/hw/amps/fg/IPreAmpFg.h"

namespace businesslogic::vtx::hw {

/// Whether the digital attenuator must be driven: the settings differ.
bool isDigitalGainAttNeeded(unsigned int next, unsigned int last);

/// The FG (and F) preamplifier board. Its gain range comes from the
/// calibration's gain0dB (g0, read afresh at every use): gainMax 31.5 − g0,
/// gainMin −g0. A ramp drives the digital attenuator only when its end
/// setting differs from the last one sent, and then sets the analog gain
/// control.
///
/// Threads as PreAmpBase: the last digital setting has no lock of its own.
class PreAmpFg : public PreAmpBase<IPreAmpFg>
{
public:
    /// Outside the attenuator's 0-63: the next ramp drives it.
    static constexpr unsigned int kUnknownDigital = 64;

    /// Builds the board (reading the typeplate) and runs init. Throws what
    /// Board throws.
    PreAmpFg(const BusModule& address, tarvel::vop::vtx::enums::AmpType type, Internals&& internals);

    double gainMin() const override;
    double gainMax() const override;
    /// gain0dB of the calibration.
    double gain0dB() const override;
    /// Forgets the digital setting, then as PreAmpBase.
    bool setToOff() override;
    bool doSetGainRamped(double start, double end, double step) override;

    /// Attenuator to 63 (all bits), acgAdjust 2237, the assembly
    /// calibration; the result of the last.
    bool init();

    /// The digital setting sent last; kUnknownDigital when not known.
    unsigned int lastDigital() const { return m_lastDigital; }

protected:
    std::optional<GainRange> calibratedGainRange() const override;

private:
    static constexpr double kDigitalRangeDb = 31.5;

    unsigned int m_lastDigital = kUnknownDigital;
};

} // namespace businesslogic::vtx::hw

#pragma once

#include "tarvel/system/Signals.h"
#include "unit/hw/amps/IAmp.h"

namespace businesslogic::vtx {

/// A preamplifier: its share of RF-on step 3 and RF-off step 1, and its
/// gain in dB.
class IAmpPre : public IAmp
{
public:
    virtual bool onStep3CheckInputLevel() = 0;
    virtual bool onStep3SetInitialGain(double gainDb) = 0;
    /// Nothing unless a kind has a power stage to switch.
    virtual void onStep3SetPower() {}
    virtual void onStep3SetTargetGain(double gainDb) = 0;
    virtual bool onStep3SetOperate() = 0;
    virtual void offStep1SetPowerOff() = 0;
    virtual double gainMin() const = 0;
    virtual double gainMax() const = 0;
    /// The board's answer to the gain request.
    virtual bool gainSet(double gainDb) = 0;
    virtual double gain0dB() const = 0;

    /// Raised with the attenuation for 0 dB gain whenever the module learns
    /// a new one, on the thread that learns it; the RF paths follow it with
    /// their gain range. Lives as long as the module.
    tarvel::system::signals::signal<double>& gain0dBChanged() { return m_gain0dBChanged; }

private:
    tarvel::system::signals::signal<double> m_gain0dBChanged;
};

/// The preamplifier of the CDE boards; a kind of its own.
class IAmpPreCde : public IAmpPre
{
};

/// The preamplifier of the FG (and F) boards; a kind of its own.
class IAmpPreFg : public IAmpPre
{
};

} // namespace businesslogic::vtx

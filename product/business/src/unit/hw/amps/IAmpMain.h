#pragma once

#include <set>

#include "unit/hw/amps/IAmp.h"

namespace businesslogic::vtx {

/// A main amplifier: its share of the RF on and off sequences and its
/// bias-current calibration.
class IAmpMain : public IAmp
{
public:
    virtual bool onStep1SetRfControlGateVoltage() = 0;
    virtual bool onStep2SetVoltage() = 0;
    /// Records whether the minimum checks after switching Vdd on passed;
    /// onStep2AllChecksAfterVoltageMinFailed tells the result.
    virtual void onStep2CheckAfterVoltageMin(TimePoint const& deadline) = 0;
    virtual bool onStep2AllChecksAfterVoltageMinFailed() const = 0;
    virtual bool onStep2CheckAfterVoltageMax(TimePoint const& deadline) = 0;
    virtual void onStep2CheckGateCurrents() = 0;
    /// `percent` of the bias maxima.
    virtual bool onStep2SetBiasPercent(unsigned percent) = 0;
    virtual bool onStep2SetPower() = 0;
    virtual bool offStep2SetOff() = 0;
    virtual bool offStep2SetConstBiasCurrents0() = 0;
    virtual bool offStep2SetVoltageOff() = 0;
    virtual bool offStep2CheckVoltages(TimePoint const& deadline) = 0;
    virtual bool offStep3SetRfControlGateVoltageOff() = 0;
    /// Runs the board's bias-current calibration (blocks for it) and
    /// answers the numbers of the transistors that failed it.
    virtual std::set<unsigned int> biasCurrentCalibration() = 0;
};

/// The main amplifier of the CDE boards; a kind of its own.
class IAmpMainCde : public IAmpMain
{
};

/// The main amplifier of the FG boards; a kind of its own.
class IAmpMainFg : public IAmpMain
{
};

} // namespace businesslogic::vtx

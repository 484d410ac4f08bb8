// The CDE stubs of the new-generation amplifier modules.

#include "BusinessLog.h"
#include "unit/hw/amps/AmpMainCde.h"
#include "unit/hw/amps/AmpPreCde.h"

namespace businesslogic::vtx {

// ---- AmpMainCde

AmpMainCde::AmpMainCde(hw::IMainAmpCde& board, AmpCallbacks const& callbacks)
    : Amp(board, callbacks.interlockFunctions)
{
}

// A constant without a board call, so the true says nothing about the state of the hardware.
bool AmpMainCde::init()
{
    return true;
}

void AmpMainCde::reset()
{
}

// The false does not come from a measurement: no temperature is read, the limits are ignored and
// no logbook code is written.
bool AmpMainCde::checkTemperatures(ILimitsTempGet const& /*limits*/)
{
    return false;
}

bool AmpMainCde::checkVoltages()
{
    return true;
}

double AmpMainCde::temperatureAverage()
{
    return notImplementedTemperature();
}

double AmpMainCde::temperatureMax()
{
    return notImplementedTemperature();
}

// Both arguments are ignored, so the answer is false before and after unmuting alike; AmpPreCde
// answers true for the same check.
bool AmpMainCde::checkCurrents(bool /*unmuteCompleted*/, ILimitsCurrentGet const& /*limits*/)
{
    return false;
}

bool AmpMainCde::checkGpios()
{
    return true;
}

bool AmpMainCde::onStep2SetConstBiasCurrents(BiasCurrents const& /*currents*/)
{
    return true;
}

bool AmpMainCde::onStep2CheckVoltages(TimePoint const& /*deadline*/)
{
    return true;
}

bool AmpMainCde::onStep2CheckBeforeVoltage(TimePoint const& /*deadline*/)
{
    return true;
}

// The thresholds are dropped and the answer is false for any set of them; nothing reaches the
// board.
bool AmpMainCde::onStep2SetProtectionThresholds(BiasCurrents const& /*thresholds*/)
{
    return false;
}

bool AmpMainCde::onStep1SetRfControlGateVoltage()
{
    return true;
}

bool AmpMainCde::onStep2SetVoltage()
{
    return true;
}

void AmpMainCde::onStep2CheckAfterVoltageMin(TimePoint const& /*deadline*/)
{
}

bool AmpMainCde::onStep2AllChecksAfterVoltageMinFailed() const
{
    return true;
}

bool AmpMainCde::onStep2CheckAfterVoltageMax(TimePoint const& /*deadline*/)
{
    return true;
}

void AmpMainCde::onStep2CheckGateCurrents()
{
}

bool AmpMainCde::onStep2SetBiasPercent(unsigned /*percent*/)
{
    return true;
}

// Goes through opState with isError set, so a change that the board refuses writes E13 and comes
// back as false.
bool AmpMainCde::onStep2SetPower()
{
    return opState(OpStateAmpOut::operate, true);
}

// Takes the same path as onStep2SetPower, with E10 and false on failure. Of the off steps of this
// class it is the one that changes the board's state; those for bias currents, voltage and gate
// voltage answer true without a board call.
bool AmpMainCde::offStep2SetOff()
{
    return opState(OpStateAmpOut::off, true);
}

bool AmpMainCde::offStep2SetConstBiasCurrents0()
{
    return true;
}

bool AmpMainCde::offStep2SetVoltageOff()
{
    return true;
}

bool AmpMainCde::offStep2CheckVoltages(TimePoint const& /*deadline*/)
{
    return true;
}

bool AmpMainCde::offStep3SetRfControlGateVoltageOff()
{
    return true;
}

// Passed straight to the output side of the board, whose set is returned unchanged. The operating
// state is not switched through opState here, so no logbook code is written by this method.
std::set<unsigned int> AmpMainCde::biasCurrentCalibration()
{
    return board().out().biasCurrentCalibration();
}

// ---- AmpPreCde

AmpPreCde::AmpPreCde(hw::IPreAmpCde& board, AmpCallbacks const& callbacks)
    : Amp(board, callbacks.interlockFunctions)
{
}

bool AmpPreCde::init()
{
    return true;
}

void AmpPreCde::reset()
{
}

bool AmpPreCde::checkTemperatures(ILimitsTempGet const& /*limits*/)
{
    return false;
}

bool AmpPreCde::checkVoltages()
{
    return true;
}

double AmpPreCde::temperatureAverage()
{
    return notImplementedTemperature();
}

double AmpPreCde::temperatureMax()
{
    return notImplementedTemperature();
}

bool AmpPreCde::checkCurrents(bool /*unmuteCompleted*/, ILimitsCurrentGet const& /*limits*/)
{
    return true;
}

bool AmpPreCde::checkGpios()
{
    return true;
}

bool AmpPreCde::onStep2SetConstBiasCurrents(BiasCurrents const& /*currents*/)
{
    return true;
}

bool AmpPreCde::onStep2CheckVoltages(TimePoint const& /*deadline*/)
{
    return true;
}

bool AmpPreCde::onStep2CheckBeforeVoltage(TimePoint const& /*deadline*/)
{
    return true;
}

bool AmpPreCde::onStep2SetProtectionThresholds(BiasCurrents const& /*thresholds*/)
{
    return false;
}

bool AmpPreCde::onStep3CheckInputLevel()
{
    return true;
}

// The gain is dropped and true is answered. In this class a gain reaches the board through
// gainSet, not through the two gain steps.
bool AmpPreCde::onStep3SetInitialGain(double /*gainDb*/)
{
    return true;
}

void AmpPreCde::onStep3SetTargetGain(double /*gainDb*/)
{
}

// A refused change writes E13 and gives false, as in the main amplifier's onStep2SetPower.
bool AmpPreCde::onStep3SetOperate()
{
    return opState(OpStateAmpOut::operate, true);
}

// Makes no board call and does not use opState, so no E10 can come from this step.
void AmpPreCde::offStep1SetPowerOff()
{
}

// Asked of the board on each call, as are gainMax and gain0dB; nothing is cached here.
double AmpPreCde::gainMin() const
{
    return board().gainMin();
}

double AmpPreCde::gainMax() const
{
    return board().gainMax();
}

// The gain is handed on without comparing it with gainMin and gainMax. The board's own answer is
// returned, and a false writes no logbook code here.
bool AmpPreCde::gainSet(double gainDb)
{
    return board().gain(gainDb);
}

double AmpPreCde::gain0dB() const
{
    return board().gain0dB();
}

} // namespace businesslogic::vtx

/*
 * Stores the functions through which a derived helper reaches the amplifier modules, the defect
 * reports and the supply switch; each setter takes its function by value and moves it into a
 * protected member, so passing an empty one clears the slot.
 */
#include "unit/fans/FansManagerHelperBase.h"

#include <utility>

namespace businesslogic::vtx {

void FansManagerHelperBase::OnAtLeastOneAmplifierModuleIsUsedBySelectedRfPaths(std::function<bool()> function)
{
    m_onAtLeastOneAmplifierModuleIsUsedBySelectedRfPaths = std::move(function);
}

void FansManagerHelperBase::OnFanIsDefect(std::function<bool(unsigned int)> function)
{
    m_onFanIsDefect = std::move(function);
}

void FansManagerHelperBase::OnFansAllAreDefect(std::function<bool()> function)
{
    m_onFansAllAreDefect = std::move(function);
}

void FansManagerHelperBase::OnFansAllAreNotDefect(std::function<bool()> function)
{
    m_onFansAllAreNotDefect = std::move(function);
}

void FansManagerHelperBase::OnFanSpeedMode2AverageMax(std::function<double()> function)
{
    m_onFanSpeedMode2AverageMax = std::move(function);
}

void FansManagerHelperBase::OnHighestTemperatureFromUsedAmplifiers(std::function<double()> function)
{
    m_onHighestTemperatureFromUsedAmplifiers = std::move(function);
}

void FansManagerHelperBase::SwitchPabOnOffFunc(std::function<bool(bool)> function)
{
    // The argument is the wanted supply state and the answer whether it was reached; the derived
    // helper stops repeating a request answered with false.
    m_funcSwitchPabOnOff = std::move(function);
}

} // namespace businesslogic::vtx

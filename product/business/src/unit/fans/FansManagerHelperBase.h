#pragma once

#include <functional>

#include "unit/fans/IFansManagerHelper.h"

namespace businesslogic::vtx {

/// The installed part of a fans manager helper: the seven functions behind
/// the forwarded queries and reports and the power-supply switch, each
/// empty until installed; installing one replaces what was there. The
/// queries stay to the derived helper.
///
/// Threads: install before the first cycle; then the timer thread only.
class FansManagerHelperBase : public IFansManagerHelper
{
public:
    void OnAtLeastOneAmplifierModuleIsUsedBySelectedRfPaths(std::function<bool()> function) override;
    void OnFanIsDefect(std::function<bool(unsigned int)> function) override;
    void OnFansAllAreDefect(std::function<bool()> function) override;
    void OnFansAllAreNotDefect(std::function<bool()> function) override;
    void OnFanSpeedMode2AverageMax(std::function<double()> function) override;
    void OnHighestTemperatureFromUsedAmplifiers(std::function<double()> function) override;
    void SwitchPabOnOffFunc(std::function<bool(bool)> function) override;

protected:
    std::function<bool()> m_onAtLeastOneAmplifierModuleIsUsedBySelectedRfPaths;
    std::function<bool(unsigned int)> m_onFanIsDefect;
    std::function<bool()> m_onFansAllAreDefect;
    std::function<bool()> m_onFansAllAreNotDefect;
    std::function<double()> m_onFanSpeedMode2AverageMax;
    std::function<double()> m_onHighestTemperatureFromUsedAmplifiers;
    std::function<bool(bool)> m_funcSwitchPabOnOff;
};

} // namespace businesslogic::vtx

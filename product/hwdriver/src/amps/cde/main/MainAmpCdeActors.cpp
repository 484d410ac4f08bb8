/*
 * Passes typed lists of channel values for the CDE main amplifier on to ActorsBase as
 * hardware-access commands, adding the channel count of each kind as the limit. The result of
 * ActorsBase is returned unchanged. The factory specialization hands out the implementation behind
 * its interface.
 */
#include "amps/cde/main/MainAmpCdeActors.h"

namespace businesslogic::vtx::hw {

MainAmpCdeActors::MainAmpCdeActors(IUBlazeClient& client, unsigned int hwType)
    : ActorsBase(client, eHWMAJORTYPE_AMP, hwType)
{
}

bool MainAmpCdeActors::setGpios(const char* name, const MainAmpCdeGpioValues& values)
{
    return ActorsBase::setGpios(name, values, eMAINAMP_CDE_00_GPIO_OUT_CH_COUNT);
}

bool MainAmpCdeActors::setPotis(const char* name, const MainAmpCdePotiValues& values)
{
    return ActorsBase::setPotis(name, values, eMAINAMP_CDE_00_POTI_CH_COUNT);
}

bool MainAmpCdeActors::setDacs(const char* name, const MainAmpCdeDacValues& values)
{
    return ActorsBase::setDacs(name, values, eMAINAMP_CDE_00_DAC_CH_COUNT, true);
}

bool MainAmpCdeActors::setTransistors(const char* name, const MainAmpCdeTransistorValues& values)
{
    // Shares channels and limit with setDacs; false selects the transistor write, whose entries
    // carry a mode code beside the set point.
    return ActorsBase::setDacs(name, values, eMAINAMP_CDE_00_DAC_CH_COUNT, false);
}

template <>
std::unique_ptr<IMainAmpCdeActors> ActorsFactory<IMainAmpCdeActors>::create(IUBlazeClient& client,
                                                                            unsigned int hwType) const
{
    return std::make_unique<MainAmpCdeActors>(client, hwType);
}

template class ActorsFactory<IMainAmpCdeActors>;

} // namespace businesslogic::vtx::hw

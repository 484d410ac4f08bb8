/*
 * Narrows the general commands of ActorsBase to the FG main amplifier by adding its channel
 * counts.
 */
#include "amps/fg/main/MainAmpFgActors.h"

namespace businesslogic::vtx::hw {

MainAmpFgActors::MainAmpFgActors(IUBlazeClient& client, unsigned int hwType)
    : ActorsBase(client, eHWMAJORTYPE_AMP, hwType)
{
}

bool MainAmpFgActors::setGpios(const char* name, const MainAmpFgGpioValues& values)
{
    return ActorsBase::setGpios(name, values, eMAINAMP_FG_00_GPIO_OUT_CH_COUNT);
}

bool MainAmpFgActors::setDacs(const char* name, const MainAmpFgDacValues& values)
{
    return ActorsBase::setDacs(name, values, eMAINAMP_FG_00_DAC_CH_COUNT, true);
}

// Takes the same path and channel limit as setDacs; only the last argument differs and marks the
// entries as transistor settings.
bool MainAmpFgActors::setTransistors(const char* name, const MainAmpFgTransistorValues& values)
{
    return ActorsBase::setDacs(name, values, eMAINAMP_FG_00_DAC_CH_COUNT, false);
}

template <>
std::unique_ptr<IMainAmpFgActors> ActorsFactory<IMainAmpFgActors>::create(IUBlazeClient& client,
                                                                          unsigned int hwType) const
{
    return std::make_unique<MainAmpFgActors>(client, hwType);
}

// Has to follow the specialization of create, and matches the extern declaration in the header.
template class ActorsFactory<IMainAmpFgActors>;

} // namespace businesslogic::vtx::hw

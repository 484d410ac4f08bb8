/*
 * Adapts the board's typed value lists to the shared senders of ActorsBase, adding the channel
 * count that bounds each list, and supplies the factory function that builds these actors.
 */
#include "amps/fg/pre/PreAmpFgActors.h"

namespace businesslogic::vtx::hw {

PreAmpFgActors::PreAmpFgActors(IUBlazeClient& client, unsigned int hwType)
    : ActorsBase(client, eHWMAJORTYPE_AMP, hwType)
{
}

bool PreAmpFgActors::setGpios(const char* name, const PreAmpFgGpioValues& values)
{
    // The qualifier is needed: this override hides the base's template of the same name.
    return ActorsBase::setGpios(name, values, ePREAMP_FG_00_GPIO_OUT_CH_COUNT);
}

bool PreAmpFgActors::setPotis(const char* name, const PreAmpFgPotiValues& values)
{
    return ActorsBase::setPotis(name, values, ePREAMP_FG_00_POTI_CH_COUNT);
}

bool PreAmpFgActors::setDacs(const char* name, const PreAmpFgDacValues& values)
{
    return ActorsBase::setDacs(name, values, ePREAMP_FG_00_DAC_CH_COUNT, true);
}

template <>
std::unique_ptr<IPreAmpFgActors> ActorsFactory<IPreAmpFgActors>::create(IUBlazeClient& client,
                                                                       unsigned int hwType) const
{
    return std::make_unique<PreAmpFgActors>(client, hwType);
}

// Has to come after the specialisation of create above, which it then uses instead of generating
// its own.
template class ActorsFactory<IPreAmpFgActors>;

} // namespace businesslogic::vtx::hw

/*
 * Binds the detectors' potentiometer and GPIO commands to the common ActorsBase, with the PD major
 * type and the channel count of the matching command body. The factory specialisations choose the
 * class for each interface, so output parts depend on the interface alone and another factory can
 * be handed to them.
 */
#include "pd/PdActors.h"

namespace businesslogic::vtx::hw {

PdCdeActors::PdCdeActors(IUBlazeClient& client, unsigned int hwType) : ActorsBase(client, eHWMAJORTYPE_PD, hwType)
{
}

bool PdCdeActors::setPotis(const char* name, const PdCdePotiValues& values)
{
    return ActorsBase::setPotis(name, values, ePD_CDE_00_POTI_CH_COUNT);
}

PdFgActors::PdFgActors(IUBlazeClient& client, unsigned int hwType) : ActorsBase(client, eHWMAJORTYPE_PD, hwType)
{
}

bool PdFgActors::setPotis(const char* name, const PdFgPotiValues& values)
{
    return ActorsBase::setPotis(name, values, ePD_FG_00_POTI_CH_COUNT);
}

bool PdFgActors::setGpios(const char* name, const PdFgGpioValues& values)
{
    return ActorsBase::setGpios(name, values, ePD_FG_00_GPIO_OUT_CH_COUNT);
}

template <>
std::unique_ptr<IPdCdeActors> ActorsFactory<IPdCdeActors>::create(IUBlazeClient& client, unsigned int hwType) const
{
    return std::make_unique<PdCdeActors>(client, hwType);
}

template <>
std::unique_ptr<IPdFgActors> ActorsFactory<IPdFgActors>::create(IUBlazeClient& client, unsigned int hwType) const
{
    return std::make_unique<PdFgActors>(client, hwType);
}

// These instantiations match the extern template declarations in the header; without them users of
// the factory would not link. They have to follow the specialisations of create above.
template class ActorsFactory<IPdCdeActors>;
template class ActorsFactory<IPdFgActors>;

} // namespace businesslogic::vtx::hw

/*
 * Ties the shared actor command code to the PAB's major type and GPIO channel count, and lets the
 * factory hand it out as IPabActors.
 */
#include "pab/PabActors.h"

namespace businesslogic::vtx::hw {

PabActors::PabActors(IUBlazeClient& client, unsigned int hwType) : ActorsBase(client, eHWMAJORTYPE_PAB, hwType)
{
}

bool PabActors::setGpios(const char* name, const PabGpioValues& values)
{
    return ActorsBase::setGpios(name, values, ePAB_SPI_00_GPIO_OUT_CH_COUNT);
}

template <>
std::unique_ptr<IPabActors> ActorsFactory<IPabActors>::create(IUBlazeClient& client, unsigned int hwType) const
{
    return std::make_unique<PabActors>(client, hwType);
}

// The single instantiation behind the header's extern template declaration.
template class ActorsFactory<IPabActors>;

} // namespace businesslogic::vtx::hw

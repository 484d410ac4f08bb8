/*
 * Passes typed value lists for the CDE preamplifier to ActorsBase, each with the channel count of
 * its kind, and returns the result unchanged.
 */
#include "amps/cde/pre/PreAmpCdeActors.h"

namespace businesslogic::vtx::hw {

PreAmpCdeActors::PreAmpCdeActors(IUBlazeClient& client, unsigned int hwType)
    : ActorsBase(client, eHWMAJORTYPE_AMP, hwType)
{
}

bool PreAmpCdeActors::setGpios(const char* name, const PreAmpCdeGpioValues& values)
{
    return ActorsBase::setGpios(name, values, ePREAMP_CDE_00_GPIO_OUT_CH_COUNT);
}

bool PreAmpCdeActors::setPotis(const char* name, const PreAmpCdePotiValues& values)
{
    return ActorsBase::setPotis(name, values, ePREAMP_CDE_00_POTI_CH_COUNT);
}

bool PreAmpCdeActors::setDacs(const char* name, const PreAmpCdeDacValues& values)
{
    // True selects the plain write, the one DAC form this module offers.
    return ActorsBase::setDacs(name, values, ePREAMP_CDE_00_DAC_CH_COUNT, true);
}

bool PreAmpCdeActors::setRfAtts(const char* name, const PreAmpCdeRfAttValues& values)
{
    return ActorsBase::setRfAtts(name, values, ePREAMP_CDE_00_RFATT_CH_COUNT);
}

template <>
std::unique_ptr<IPreAmpCdeActors> ActorsFactory<IPreAmpCdeActors>::create(IUBlazeClient& client,
                                                                         unsigned int hwType) const
{
    return std::make_unique<PreAmpCdeActors>(client, hwType);
}

// Pairs with the extern template declaration in the header, which keeps other files from
// instantiating the factory implicitly; without this line its remaining members could be undefined
// at link time.
template class ActorsFactory<IPreAmpCdeActors>;

} // namespace businesslogic::vtx::hw

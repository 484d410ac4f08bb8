/*
 * Sends lists of ACB outputs to the hardware through ActorsBase and supplies the list that sets
 * the outputs' starting states. AcbActors adds the ACB's channel counts to each call, and the
 * factory specialisation hides the concrete class behind IAcbActors. AcbOut uses both: it gets its
 * actors from the factory and sends the starting list through them.
 */
#include "acb/AcbActors.h"

#include <algorithm>
#include <array>

namespace businesslogic::vtx::hw {

AcbActors::AcbActors(IUBlazeClient& client, unsigned int hwType) : ActorsBase(client, eHWMAJORTYPE_ACB, hwType)
{
}

bool AcbActors::setGpios(const char* name, const AcbGpioValues& values)
{
    // The base has to be named, because the two-argument setGpios of this class hides the base's
    // three-argument one.
    return ActorsBase::setGpios(name, values, eACBX_00_GPIO_OUT_CH_COUNT);
}

bool AcbActors::setPotis(const char* name, const AcbPotiValues& values)
{
    return ActorsBase::setPotis(name, values, eACBX_00_POTI_CH_COUNT);
}

bool AcbActors::setRegisters(const char* name, const AcbRegisterValues& values)
{
    return ActorsBase::setRegisters(name, values, eACBX_00_REGX_OUT_CH_COUNT);
}

// Must be declared before the class template is instantiated below; the instantiation then leaves
// this member alone.
template <>
std::unique_ptr<IAcbActors> ActorsFactory<IAcbActors>::create(IUBlazeClient& client, unsigned int hwType) const
{
    return std::make_unique<AcbActors>(client, hwType);
}

template class ActorsFactory<IAcbActors>;

const AcbGpioValues& AcbExceptionRegister::get()
{
    // A local static is filled by the first caller while other threads wait, so nobody sees a
    // partly built list.
    static const AcbGpioValues values = [] {
        constexpr unsigned int kFirst = 27;
        constexpr unsigned int kLast = 162;
        constexpr std::array<unsigned int, 22> kSet = {33, 38, 39, 40, 41, 43, 44, 45, 46, 47, 48,
                                                       59, 67, 68, 69, 70, 77, 81, 82, 83, 95, 96};
        AcbGpioValues list;
        // Both ends are included, which gives 136 entries. Outputs missing from kSet are sent as
        // false rather than left out: 32 goes out as false, 33 as true.
        for (unsigned int output = kFirst; output <= kLast; ++output) {
            list.push_back(
                {static_cast<eACBX_00_GPIO_OUT_CH>(output), std::find(kSet.begin(), kSet.end(), output) != kSet.end()});
        }
        return list;
    }();
    return values;
}

} // namespace businesslogic::vtx::hw

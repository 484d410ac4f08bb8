/*
 * Carries the relay and drain-switch commands of a power supply to its board and records how each
 * one ended. The step operations and init go through relayOn and drainSwOn, which pass the board's
 * answer to _switched and return it unchanged to the caller.
 */
#include "unit/hw/Pab.h"

#include "BusinessLog.h"
#include "lgb/code/Codes.h"

namespace businesslogic::vtx {

template <class HwI>
Pab<HwI>::Pab(HwI& board, LgbIfInterlockFunctions const& functions) : Module<IPab, HwI>(board, functions)
{
}

template <class HwI>
bool Pab<HwI>::init()
{
    // Two separate results instead of one && expression: a refused relay command must not keep the
    // drain switch from being switched off.
    bool const relayOff = relayOn(false);
    bool const drainSwitchOff = drainSwOn(false);
    return relayOff && drainSwitchOff;
}

template <class HwI>
void Pab<HwI>::reset()
{
}

template <class HwI>
bool Pab<HwI>::checkTemperatures(ILimitsTempGet const& /*limits*/)
{
    return false;
}

template <class HwI>
bool Pab<HwI>::checkVoltages()
{
    return true;
}

template <class HwI>
bool Pab<HwI>::onStep1SetRelayOn()
{
    return relayOn(true);
}

template <class HwI>
bool Pab<HwI>::onStep2SetDrainSwOn()
{
    return drainSwOn(true);
}

template <class HwI>
bool Pab<HwI>::offStep2SetDrainSwOff()
{
    return drainSwOn(false);
}

template <class HwI>
bool Pab<HwI>::offStep3SetRelayOff()
{
    return relayOn(false);
}

template <class HwI>
std::string Pab<HwI>::idStr() const
{
    return "pab_" + Module<IPab, HwI>::idStr();
}

template <class HwI>
bool Pab<HwI>::relayOn(bool on)
{
    return _switched("relayOn", on, this->board().out().relayOn(on));
}

template <class HwI>
bool Pab<HwI>::drainSwOn(bool on)
{
    return _switched("drainSwOn", on, this->board().out().drainSwOn(on));
}

// The board call is an argument of this call, so it has already run here: the line reports an
// outcome, not an intention.
template <class HwI>
bool Pab<HwI>::_switched(char const* name, bool on, bool accepted)
{
    if (accepted) {
        KX_BL_LOG(info, name << " " << idStr() << " " << on);
    } else {
        KX_BL_LOG(error, name << " " << idStr() << " " << on << " failed");
        this->logbook().write(lgb::code::E82(), createStr(name, " ", on));
    }
    return accepted;
}

// The member definitions are visible only in this source file and the header declares this
// instance extern, so a further board type needs its own instantiation here.
template class Pab<hw::IPabLambda>;

} // namespace businesslogic::vtx

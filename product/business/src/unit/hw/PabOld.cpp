/*
 * Passes the switching commands of an old-generation supply to bound functions through Out, under
 * a name such as "pab.0:RelayOn", and keeps the inverted power-good flag.
 */
#include "unit/hw/PabOld.h"

#include <utility>

#include "BusinessLog.h"
#include "businesslogic/vtx/StringUtils.h"
#include "helper/Out.h"

namespace businesslogic::vtx {

PabOld::PabOld(unsigned int index) : index(index)
{
}

std::string PabOld::IdStr() const
{
    return "pab" + dottedNumber(index);
}

void PabOld::SetFuncRelayOn(SwitchFunction function)
{
    funcRelayOn = std::move(function);
}

void PabOld::SetFuncDrainSwOn(SwitchFunction function)
{
    funcDrainSwOn = std::move(function);
}

void PabOld::Reset()
{
    funcRelayOn = {};
    funcDrainSwOn = {};
}

// The state is stored before the function runs, so a reader on another thread sees the requested
// value while the command is still under way.
bool PabOld::RelayOn(bool on)
{
    relayState = on;
    return Out<bool>(IdStr() + ":" + "RelayOn", funcRelayOn, on);
}

bool PabOld::DrainSwOn(bool on) const
{
    return Out<bool>(IdStr() + ":" + "DrainSwOn", funcDrainSwOn, on);
}

void PabOld::SlotPowerGood(bool flag)
{
    KX_BL_LOG(info, "SlotPowerGood " << IdStr() << " "
                                     << textAndSupplement(toStringFixed<bool, 3, true>(flag), flag ? "off" : "ok"));
    powerGood = !flag;
}

} // namespace businesslogic::vtx

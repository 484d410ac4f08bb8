/*
 * Ties the interpreter's signals to the member functions that take their records. Nine routes end
 * at the amplifiers, one at the switch ports, three at the ACB input, four at the detectors and
 * one at the PABs. The work is done later, when a signal fires and the lambda made by conToCb
 * calls the stored handler on the stored target.
 */
#include "PvRoutes.h"

#include "businesslogic/vtx/hw/acb/IAcbIn.h"
#include "businesslogic/vtx/hw/amps/IAmps.h"
#include "businesslogic/vtx/hw/pab/IPabs.h"
#include "businesslogic/vtx/hw/pd/IPds.h"
#include "businesslogic/vtx/hw/switchport/SwitchPorts.h"
#include "kxsharedmemory/PvInterpreter.h"

namespace businesslogic::vtx::hw {

void connectPvCallbacks(tarvel::system::ConnectionGuard& guard, const kxsharedmemory::PvInterpreter& interpreter,
                        IAmpsInternal& amps, SwitchPorts& switchPorts, IAcbIn& acbIn, IPdsInternal& pds,
                        IPabsInternal& pabs)
{
    // The handler must accept the record type of its signal, so a route to a handler of another
    // record type does not compile.
    conToCb(guard, interpreter.adcMainAmpCde, &amps, &IAmpsInternal::pvMainAdcCde);
    conToCb(guard, interpreter.adcPreAmpCde, &amps, &IAmpsInternal::pvPreAdcCde);
    conToCb(guard, interpreter.gpioMainAmpCde, &amps, &IAmpsInternal::pvMainGpioCde);
    conToCb(guard, interpreter.gpioPreAmpCde, &amps, &IAmpsInternal::pvPreGpioCde);
    conToCb(guard, interpreter.transistorStates, &amps, &IAmpsInternal::pvMainTranStates);
    conToCb(guard, interpreter.adcMainAmpFg, &amps, &IAmpsInternal::pvMainAdcFg);
    conToCb(guard, interpreter.adcPreAmpFg, &amps, &IAmpsInternal::pvPreAdcFg);
    conToCb(guard, interpreter.gpioMainAmpFg, &amps, &IAmpsInternal::pvMainGpioFg);
    conToCb(guard, interpreter.gpioPreAmpFg, &amps, &IAmpsInternal::pvPreGpioFg);
    conToCb(guard, interpreter.gpioAcbxSwitch, &switchPorts, &SwitchPorts::pushValue);
    // With AcbIn as the target, one such record updates three values and then runs the callback
    // set by registerAdcsUpdatedCb, so a slow callback holds up the thread that feeds the
    // interpreter.
    conToCb(guard, interpreter.adcAcbx, &acbIn, &IAcbIn::pvAdc);
    conToCb(guard, interpreter.gpioAcbx, &acbIn, &IAcbIn::pvGpio);
    conToCb(guard, interpreter.registerAcbx, &acbIn, &IAcbIn::pvRegister);
    conToCb(guard, interpreter.adcPdCde, &pds, &IPdsInternal::pvAdcCde);
    conToCb(guard, interpreter.gpioPdCde, &pds, &IPdsInternal::pvGpioCde);
    conToCb(guard, interpreter.adcPdFg, &pds, &IPdsInternal::pvAdcFg);
    conToCb(guard, interpreter.gpioPdFg, &pds, &IPdsInternal::pvGpioFg);
    conToCb(guard, interpreter.gpioPab, &pabs, &IPabsInternal::pvGpio);
}

} // namespace businesslogic::vtx::hw

/*
 * Wires one unit with its doubles so that older checks can run against it at once. The constructor
 * links the unit to the business and hardware objects, sets its type, then builds the acb from the
 * unit's interlock functions, and finally supplies nominal readings and the old limits.
 */
#include "kit/OldCheckUnit.h"

#include <utility>

#include "unit/hw/AcbIn.h"

namespace businesslogic::vtx::test {

// Gives each listed supply its nominal value, with m6v negative at -6.0, and an inner temperature
// of 35.0.
void feedAcbInNominal(IAcbIn& in)
{
    in.SlotTempInt(35.0);
    for (auto const& [voltage, volts] : {std::pair{IAcbIn::Voltages::p5v, 5.0},
                                         {IAcbIn::Voltages::p5vFpga, 5.0},
                                         {IAcbIn::Voltages::p3v5, 3.5},
                                         {IAcbIn::Voltages::p12vSwitched, 12.0},
                                         {IAcbIn::Voltages::p6v, 6.0},
                                         {IAcbIn::Voltages::p1v8Pl, 1.8},
                                         {IAcbIn::Voltages::m6v, -6.0}}) {
        in.SlotVoltage(voltage, volts);
    }
}

OldCheckUnit::OldCheckUnit(tarvel::vop::vtx::enums::TypeUnit type)
{
    unit.setBusiness(business);
    unit.setHw(unitHw);
    unit.setHwOld(hwOld);
    unit.InitType(type);
    AcbOptions options;
    options.systemMaster = [](IBusiness&) { return static_cast<IAcbSystemMaster*>(nullptr); };
    // Alarm pauses go to the manual time, so they are recorded and do not hold up the test.
    options.alarmSleep = business.time().sleepFunction();
    acb.emplace(business, unit.lgbIfInterlockFunctions(), std::move(options));
    unitHw.setAcb(*acb);
    unitHw.setHwOld(hwOld);
    unitHw.setPds(pds);
    feedAcbInNominal(acb->in());
    limitsOld.emplace();
    unit.setLimitsOld(*limitsOld);
}

} // namespace businesslogic::vtx::test

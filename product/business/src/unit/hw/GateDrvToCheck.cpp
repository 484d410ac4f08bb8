/*
 * Passes one reset on to two borrowed failure counters, lower first; with both null it does
 * nothing.
 */
#include "unit/hw/GateDrvToCheck.h"

#include "helper/CheckRepetition.h"

namespace businesslogic::vtx {

GateDrvToCheck::GateDrvToCheck(helper::CheckRepetition* lower, helper::CheckRepetition* upper)
    : m_lower(lower), m_upper(upper)
{
}

void GateDrvToCheck::reset()
{
    for (helper::CheckRepetition* counter : {m_lower, m_upper}) {
        if (counter != nullptr) {
            counter->reset();
        }
    }
}

} // namespace businesslogic::vtx

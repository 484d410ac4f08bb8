/*
 * Runs a step through caughtStep under a name fixed at construction.
 */
#include "unit/UnitBiasCurrCalBase.h"

#include "businesslogic/vtx/StringUtils.h"
#include "unit/CaughtStep.h"

namespace businesslogic::vtx {

UnitBiasCurrCalBase::UnitBiasCurrCalBase(unsigned unitIndex) : m_name("unitBiasCurrCal unit" + dottedNumber(unitIndex))
{
}

UnitBiasCurrCalBase::~UnitBiasCurrCalBase() = default;

bool UnitBiasCurrCalBase::guarded(char const* phase, std::function<bool()> const& body) const
{
    // An empty result from caughtStep becomes false, so callers get a plain bool.
    return caughtStep(phase, m_name, body).value_or(false);
}

} // namespace businesslogic::vtx

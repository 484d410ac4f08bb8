/*
 * Forwards the unit's limit check and its reset to one amplifier-module checker, which is built
 * over the hardware's amplifier collection and owned here.
 */
#include "unit/limits/LimitsChecker.h"

#include "unit/hw/IUnitHw.h"
#include "unit/limits/LimitsCheckerAmps.h"

namespace businesslogic::vtx {

LimitsChecker::LimitsChecker(IUnitHw& hw) : m_amps(std::make_unique<LimitsCheckerAmps>(hw.amps())) {}

LimitsChecker::~LimitsChecker() = default;

bool LimitsChecker::operator()(bool unmuteCompleted, ILimitsGet const& limits)
{
    return (*m_amps)(unmuteCompleted, limits);
}

void LimitsChecker::reset()
{
    m_amps->reset();
}

} // namespace businesslogic::vtx

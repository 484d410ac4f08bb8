#include "unit/UnitBiasCurrCalBase.h"

#include "businesslogic/vtx/StringUtils.h"

namespace businesslogic::vtx {

UnitBiasCurrCalBase::UnitBiasCurrCalBase(unsigned unitIndex) : m_name("unitBiasCurrCal unit" + dottedNumber(unitIndex))
{
}

UnitBiasCurrCalBase::~UnitBiasCurrCalBase() = default;

} // namespace businesslogic::vtx

/*
 * Gives the step object its name at construction, from the index of its unit.
 */
#include "unit/UnitRfOperateBase.h"

#include "businesslogic/vtx/StringUtils.h"

namespace businesslogic::vtx {

UnitRfOperateBase::UnitRfOperateBase(unsigned unitIndex) : m_name("unitRfOperate" + dottedNumber(unitIndex)) {}

UnitRfOperateBase::~UnitRfOperateBase() = default;

} // namespace businesslogic::vtx

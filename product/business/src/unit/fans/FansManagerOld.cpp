/*
 * Passes each cycle straight on to the old fan control.
 */
#include "unit/fans/FansManagerOld.h"

#include "unit/fans/Fans.h"

namespace businesslogic::vtx {

FansManagerOld::FansManagerOld(Fans& fans) : m_fans(fans) {}

void FansManagerOld::manage()
{
    m_fans.manage();
}

} // namespace businesslogic::vtx

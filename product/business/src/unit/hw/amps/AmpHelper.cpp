#include "unit/hw/amps/AmpHelper.h"

namespace businesslogic::vtx {

amp::Role AmpHelper::GetRole(AmpType type)
{
    switch (type) {
    case AmpType::preAmpCDE:
    case AmpType::preAmpAB:
    case AmpType::preAmpF:
    case AmpType::preAmpFG: return amp::Role::pre;
    case AmpType::mainAmpCDE:
    case AmpType::mainAmpAB:
    case AmpType::mainAmpFG: return amp::Role::main;
    case AmpType::prePreAmpAB: return amp::Role::prePre;
    default: return amp::Role::undefined;
    }
}

bool AmpHelper::IsRolePrePreOrPre(amp::Role role)
{
    return static_cast<unsigned>(role) < static_cast<unsigned>(amp::Role::main);
}

bool AmpHelper::IsRolePrePreOrPre(AmpType type)
{
    return IsRolePrePreOrPre(GetRole(type));
}

} // namespace businesslogic::vtx

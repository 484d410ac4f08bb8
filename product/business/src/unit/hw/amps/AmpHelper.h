#pragma once

// The shared vocabulary of the amplifier code: the role of an amplifier
// type. Stateless; any thread.

#include "TarvelVop/converter/vtx/enums/AmpType.h"

namespace businesslogic::vtx {

namespace amp {

/// The stage of an amplifier in the RF chain.
enum class Role : unsigned
{
    prePre = 0,
    pre = 1,
    main = 2,
    undefined = 3,
};

} // namespace amp

class AmpHelper
{
public:
    using AmpType = tarvel::vop::vtx::enums::AmpType;

    /// The pre-amplifiers of every band are pre, the main amplifiers main,
    /// prePreAmpAB prePre; undefined and the BC types (no board of theirs
    /// exists) are undefined.
    static amp::Role GetRole(AmpType type);
    /// prePre or pre.
    static bool IsRolePrePreOrPre(amp::Role role);
    static bool IsRolePrePreOrPre(AmpType type);
};

} // namespace businesslogic::vtx

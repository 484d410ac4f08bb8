#pragma once

#include "TarvelVop/converter/vtx/enums/PabType.h"

namespace businesslogic::vtx::hw {

/// The PAB kinds and the MicroBlaze's hardware codes (eHWTYPE_PAB): the code
/// has the number of the type. Stateless; any thread; nothing throws.
class Pab
{
public:
    Pab() = delete;

    /// The type of a hardware code; undefined for a code above 4, silently.
    static tarvel::vop::vtx::enums::PabType convertType(unsigned int hwCode);
    /// The hardware code of `type`; 0 and an error line for a value outside
    /// the enumeration.
    static unsigned int convertType(tarvel::vop::vtx::enums::PabType type);
};

} // namespace businesslogic::vtx::hw

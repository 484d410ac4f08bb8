#include "unit/hw/IAcbSystemMaster.h"

namespace businesslogic::vtx {

IAcbSystemMaster* acbSystemMasterOf(IBusiness& /*business*/)
{
    // A unit leads the system exactly while the business object holds a
    // system master; that one answers here once it implements the
    // interface.
    return nullptr;
}

} // namespace businesslogic::vtx

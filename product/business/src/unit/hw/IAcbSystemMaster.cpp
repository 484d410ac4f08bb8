#include "unit/hw/IAcbSystemMaster.h"

#include "IBusiness.h"
#include "system/SystemMaster.h"

namespace businesslogic::vtx {

IAcbSystemMaster* acbSystemMasterOf(IBusiness& business)
{
    // A unit leads the system exactly while its business object holds a
    // system master.
    auto& master = business.GetSystemMaster();
    return master ? &*master : nullptr;
}

} // namespace businesslogic::vtx

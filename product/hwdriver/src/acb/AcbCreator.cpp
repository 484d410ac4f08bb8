/*
 * Assembles the ACB from a typeplate, an input and an output part and hands all three to Acbx,
 * which owns them from then on.
 */
#include "acb/AcbCreator.h"

#include "acb/AcbIn.h"
#include "acb/AcbOut.h"
#include "acb/Acbx.h"
#include "acb/TypePlateAcb.h"

namespace businesslogic::vtx::hw {

std::unique_ptr<IAcb> AcbCreator::create(IServiceLogger& serviceLogger, IUBlaze& ublaze) const
{
    Acbx::Internals internals;
    internals.tp = std::make_unique<TypePlateAcb>(ublaze, eHWTYPE_ACB_ACBX_00);
    internals.in = std::make_unique<AcbIn>(serviceLogger);
    // AcbOut calls the factory while it is being constructed, so a temporary is enough here.
    internals.out = std::make_unique<AcbOut>(ublaze, ActorsFactory<IAcbActors>());
    return std::make_unique<Acbx>(std::move(internals));
}

} // namespace businesslogic::vtx::hw

#pragma once

#include "TarvelVop/converter/vtx/enums/AcbType.h"
#include "businesslogic/vtx/hw/acb/IAcbIn.h"
#include "businesslogic/vtx/hw/acb/IAcbOut.h"
#include "businesslogic/vtx/hw/acb/ITypePlateAcb.h"
#include "businesslogic/vtx/hw/board/IBoard.h"

namespace businesslogic::vtx::hw {

/// The unit's control board (ACB), always at bus 0, module 0.
class IAcb : public IBoard<ITypePlateAcb, IAcbIn, IAcbOut, tarvel::vop::vtx::enums::AcbType>
{
};

} // namespace businesslogic::vtx::hw

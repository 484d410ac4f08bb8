#pragma once

#include "TarvelVop/converter/vtx/enums/PdType.h"
#include "businesslogic/vtx/hw/board/IBoard.h"
#include "businesslogic/vtx/hw/pd/IPdCdeIn.h"
#include "businesslogic/vtx/hw/pd/IPdCdeOut.h"
#include "businesslogic/vtx/hw/pd/IPdFgIn.h"
#include "businesslogic/vtx/hw/pd/IPdFgOut.h"
#include "businesslogic/vtx/hw/typeplate/ITypePlatePd.h"

namespace businesslogic::vtx::hw {

/// A power detector.
template <class TP, class In, class Out>
class IPd : public IBoard<TP, In, Out, tarvel::vop::vtx::enums::PdType>
{
};

/// A CDE power detector (internal or combiner).
class IPdCde : public IPd<ITypePlatePd, IPdCdeIn, IPdCdeOut>
{
};

/// An FG power detector.
class IPdFg : public IPd<ITypePlatePd, IPdFgIn, IPdFgOut>
{
};

} // namespace businesslogic::vtx::hw

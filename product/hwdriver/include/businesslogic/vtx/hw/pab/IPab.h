#pragma once

#include "TarvelVop/converter/vtx/enums/PabType.h"
#include "businesslogic/vtx/hw/board/IBoard.h"
#include "businesslogic/vtx/hw/pab/IPabLambdaIn.h"
#include "businesslogic/vtx/hw/pab/IPabLambdaOut.h"
#include "businesslogic/vtx/hw/typeplate/ITypePlate.h"

namespace businesslogic::vtx::hw {

/// A power-supply board (PAB).
template <class TP, class In, class Out>
class IPab : public IBoard<TP, In, Out, tarvel::vop::vtx::enums::PabType>
{
};

/// A PAB driven through the MicroBlaze's SPI access; every kind the driver
/// builds is one.
class IPabLambda : public IPab<ITypePlate, IPabLambdaIn, IPabLambdaOut>
{
};

/// A PAB reached over I2C. The collection keeps room for it, but the
/// driver builds none; only its slot is known.
class IPabI2c
{
public:
    virtual ~IPabI2c() = default;
    virtual const BusModule& addr() const = 0;
};

} // namespace businesslogic::vtx::hw

#pragma once

#include "businesslogic/vtx/hw/pab/IPab.h"
#include "unit/hw/Pab.h"
#include "unit/hw/PabCallbacks.h"

namespace businesslogic::vtx {

/// The power-supply module of a PAB that the driver reaches through the
/// MicroBlaze's SPI access (hw::IPabLambda). The board and the callbacks'
/// functions must outlive it. Threads and exceptions: as IPab.
class PabSpi : public Pab<hw::IPabLambda>
{
public:
    PabSpi(hw::IPabLambda& board, PabCallbacks const& callbacks);

    /// 0.0 with the warning "!IMPLEMENTED - using default value 0": a
    /// supply measures no temperature.
    double temperatureAverage() override;
    double temperatureMax() override;
};

} // namespace businesslogic::vtx

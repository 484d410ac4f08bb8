/*
 * Ties the power-supply base to the SPI board type, taking just the logbook functions from the
 * callbacks record.
 */
#include "unit/hw/PabSpi.h"

#include "unit/hw/amps/Module.h"

namespace businesslogic::vtx {

PabSpi::PabSpi(hw::IPabLambda& board, PabCallbacks const& callbacks) : Pab(board, callbacks.interlockFunctions)
{
}

double PabSpi::temperatureAverage()
{
    return notImplementedTemperature();
}

double PabSpi::temperatureMax()
{
    return notImplementedTemperature();
}

} // namespace businesslogic::vtx

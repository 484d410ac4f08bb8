#include "unit/hw/pds/PdReq.h"

namespace businesslogic::vtx {

PdReq::PdReq(IPdReqHw& proxy, PdCallbacks const& callbacks) : Pd(proxy, callbacks.interlockFunctions)
{
}

void PdReq::reset()
{
}

bool PdReq::checkVoltages()
{
    return false;
}

double PdReq::temperatureAverage()
{
    return pdNoTemperature;
}

double PdReq::temperatureMax()
{
    return pdNoTemperature;
}

bool PdReq::onStep2(OutputMode /*mode*/, PotiValues const& /*values*/)
{
    return false;
}

bool PdReq::changeOutputMode(OutputMode /*mode*/, PotiValues const& /*values*/)
{
    return false;
}

bool PdReq::potiFwd(unsigned int value)
{
    return board().potiFwd()(value);
}

bool PdReq::potiRfl(unsigned int value)
{
    return board().potiRfl()(value);
}

PdReq::ProbesValue const& PdReq::probes() const
{
    return board().probes();
}

bool PdReq::isFwdPoti0() const
{
    return true;
}

} // namespace businesslogic::vtx

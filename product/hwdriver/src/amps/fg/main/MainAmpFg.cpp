/*
 * Maps the requests operate, standby and off to transistor states of the output part and returns
 * that part's result unchanged; no state is kept here.
 */
#include "amps/fg/main/MainAmpFg.h"

namespace businesslogic::vtx::hw {

using tarvel::vop::vtx::enums::OpStateAmpOut;

MainAmpFg::MainAmpFg(const BusModule& address, tarvel::vop::vtx::enums::AmpType type, Internals&& internals)
    : BaseAmp(address, type, std::move(internals))
{
    init();
}

bool MainAmpFg::setToOperate()
{
    return out().setTransistorsOpState(OpStateAmpOut::operate);
}

bool MainAmpFg::setToStandby()
{
    return out().setTransistorsOpState(OpStateAmpOut::standby);
}

bool MainAmpFg::setToOff()
{
    return out().setTransistorsOpState(OpStateAmpOut::off);
}

} // namespace businesslogic::vtx::hw

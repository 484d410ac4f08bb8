/*
 * Turns each state operation of the board into a transistor switch-over of its output part, whose
 * result decides whether the base's opState stores the new state.
 */
#include "amps/cde/main/MainAmpCde.h"

#include "HwLog.h"

namespace businesslogic::vtx::hw {

using tarvel::vop::vtx::enums::OpStateAmpOut;

MainAmpCde::MainAmpCde(const BusModule& address, tarvel::vop::vtx::enums::AmpType type, Internals&& internals)
    : BaseAmp(address, type, std::move(internals))
{
    // Runs after the base has built the Board, which out() needs.
    init();
}

bool MainAmpCde::init()
{
    KX_HW_LOG(debug, "src/amps/cde/main/MainAmpCde:init " << type() << addr().dotted());
    // Bypasses opState, whose stored state already starts as off.
    return setToOff();
}

bool MainAmpCde::setToOperate()
{
    return out().setTransistorsOpState(OpStateAmpOut::operate);
}

bool MainAmpCde::setToStandby()
{
    return out().setTransistorsOpState(OpStateAmpOut::standby);
}

bool MainAmpCde::setToOff()
{
    return out().setTransistorsOpState(OpStateAmpOut::off);
}

} // namespace businesslogic::vtx::hw

/*
 * Connects one detector board to the base class: potentiometer values computed there reach the
 * board's output side through potiFwd and potiRfl, and the probes are handed on from its input
 * side. The voltage check and the temperatures are constant answers that read nothing from the
 * board.
 */
#include "unit/hw/pds/PdFg.h"

namespace businesslogic::vtx {

using tarvel::vop::vtx::enums::fg::PotiPd;

PdFg::PdFg(hw::IPdFg& board, PdCallbacks const& callbacks)
    : Pd(board, callbacks.interlockFunctions), m_in(board.in())
{
}

void PdFg::reset()
{
}

bool PdFg::checkVoltages()
{
    return true;
}

double PdFg::temperatureAverage()
{
    return pdNoTemperature;
}

double PdFg::temperatureMax()
{
    return pdNoTemperature;
}

bool PdFg::onStep2(OutputMode mode, PotiValues const& values)
{
    return setPotiValues(mode, values, true);
}

bool PdFg::changeOutputMode(OutputMode mode, PotiValues const& values)
{
    return setPotiValues(mode, values, false);
}

bool PdFg::potiFwd(unsigned int value)
{
    return board().out().potiSet(PotiPd::vlPwrC, value);
}

bool PdFg::potiRfl(unsigned int value)
{
    return board().out().potiSet(PotiPd::reflPwrC, value);
}

PdFg::ProbesValue const& PdFg::probes() const
{
    return m_in.probes();
}

// With true, a failed forward setting gets code 227 and a failed reflected one 228.
bool PdFg::isFwdPoti0() const
{
    return true;
}

} // namespace businesslogic::vtx

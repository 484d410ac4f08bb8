/*
 * Maps an amplifier operating state to the two numbers a switch-over needs, the transistor mode
 * code and the time limit.
 */
#include "amps/AmpsHelper.h"

namespace businesslogic::vtx::hw {

using tarvel::vop::vtx::enums::OpStateAmpOut;

unsigned int getTransMode(OpStateAmpOut state)
{
    switch (state) {
    case OpStateAmpOut::off:
        return 1;
    case OpStateAmpOut::standby:
        return 4;
    case OpStateAmpOut::operate:
        return 9;
    case OpStateAmpOut::biasCurrentCal:
        return 11;
    }
    // Reached only by a value outside the four cases, since each case returns.
    return 0;
}

std::chrono::seconds getTimeout(OpStateAmpOut state)
{
    return state == OpStateAmpOut::biasCurrentCal ? std::chrono::seconds(60) : std::chrono::seconds(1);
}

} // namespace businesslogic::vtx::hw

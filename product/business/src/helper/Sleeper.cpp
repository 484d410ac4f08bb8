/*
 * Function object that blocks the calling thread for a given duration through monotonicSleep.
 */
#include "helper/Sleeper.h"

#include "businesslogic/vtx/MonotonicClock.h"

namespace businesslogic::vtx::helper {

void Sleeper::operator()(std::chrono::milliseconds const& duration) const
{
    monotonicSleep(duration);
}

} // namespace businesslogic::vtx::helper

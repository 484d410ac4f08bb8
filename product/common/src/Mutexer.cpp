/*
 * Sleeps in the middle of guarded work with the mutex released.
 */
#include "businesslogic/vtx/Mutexer.h"

#include <chrono>
#include <cstdint>

#include "LogTag.h"
#include "businesslogic/vtx/StringUtils.h"
#include "tarvel/system/Log.h"
#include "tarvel/system/Thread.h"

namespace businesslogic::vtx {

void Mutexer::SleepUnlockedMs(unsigned int milliseconds, bool infoLevel)
{
    if (infoLevel) {
        TARVEL_LOG(info, detail::logTag, "SleepUnlockedMs " << milliSecondsStr(milliseconds));
    } else {
        TARVEL_LOG(debug, detail::logTag, "src/Mutexer:SleepUnlockedMs " << milliSecondsStr(milliseconds));
    }
    // Other threads may change the guarded state from here on, so the caller must read it again
    // afterwards.
    m_mutex.unlock();
    // Widened before multiplying: in 32 bits the product would wrap from 4295 ms on.
    tarvel::system::this_thread::sleep_for(
        std::chrono::nanoseconds(static_cast<std::int64_t>(milliseconds) * 1'000'000));
    m_mutex.lock();
}

} // namespace businesslogic::vtx

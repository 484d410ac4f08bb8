#include "businesslogic/vtx/MinuteLimiter.h"

namespace businesslogic::vtx {

bool MinuteLimiter::pass()
{
    // Reading the period also restarts it, so both happen under the lock.
    std::lock_guard lock(m_mutex);
    return static_cast<bool>(m_period);
}

} // namespace businesslogic::vtx

#include "helper/Sleeper.h"

#include <thread>

namespace businesslogic::vtx::helper {

void Sleeper::operator()(std::chrono::milliseconds const& duration) const
{
    std::this_thread::sleep_for(duration);
}

} // namespace businesslogic::vtx::helper

/*
 * Logs a channel refused by the senders in Actors.h; the printed maximum is the channel count,
 * itself already out of range.
 */
#include "board/Actors.h"

#include "HwLog.h"

namespace businesslogic::vtx::hw::hwaccess {

void logInvalidChannel(const char* operation, unsigned int channel, unsigned int count)
{
    KX_HW_LOG(error, operation << " Invalid channel " << channel << " max: " << count);
}

} // namespace businesslogic::vtx::hw::hwaccess

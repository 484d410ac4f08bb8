/*
 * Writes the warnings of the channel helpers, each limited to once a minute.
 */
#include "board/Update.h"

#include <ios>

#include "HwLog.h"

namespace businesslogic::vtx::hw::detail {

void logChannelNotOk(unsigned int channel, unsigned int count, unsigned int marker)
{
    KX_HW_LOG_1MIN(warning, "channel " << channel << " - maxChNum: " << count << " - valid: " << marker);
}

void logNotUpdated(const char* kind, const std::string& channelName)
{
    // A null kind becomes empty text, as streaming a null character pointer is undefined.
    KX_HW_LOG_1MIN(warning, (kind != nullptr ? kind : "") << " value was not updated from channel: " << channelName);
}

void logInvalidAdc(unsigned int raw, float value)
{
    // std::hex stays set on a stream, so std::dec ends it after the raw value.
    KX_HW_LOG_1MIN(warning, "Invalid value: 0x" << std::hex << raw << std::dec << " - " << value);
}

} // namespace businesslogic::vtx::hw::detail

#pragma once

#include <string>

#include "businesslogic/vtx/hw/IUBlaze.h"
#include "tarvel/system/Signals.h"

namespace businesslogic::vtx::hw {

/// The MicroBlaze link over the shared memory: the command path and the
/// debug channel, free text for service tools.
class IShmUBlaze : public IUBlaze
{
public:
    using DebugAnswer = tarvel::system::signals::Value<std::string, tarvel::system::signals::AssignAlways>;

    /// Starts a new debug transcript with `text` + "\r\n" and sends `text` on
    /// the debug channel without waiting for an answer or for a running
    /// command. True when the connection took the message; a text too long
    /// for one message is refused (false, logged, transcript unchanged).
    /// Any thread.
    virtual bool debugCmd(const std::string& text) = 0;

    /// The debug transcript: each debug answer part is appended as it
    /// arrives. Its signal runs on the receive thread or in debugCmd; an
    /// observer must not call debugCmd. Lives as long as the link.
    virtual const DebugAnswer& debugAck() const = 0;
};

} // namespace businesslogic::vtx::hw

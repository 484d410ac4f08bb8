#include "UblazeLogging.h"

#include <string>

#include "HwLog.h"

namespace businesslogic::vtx::hw {

void connectLogging(kxsharedmemory::PvInterpreter& interpreter, tarvel::system::ConnectionGuard& guard)
{
    guard.addConnection(interpreter.logMessage.connect([](const std::string& text) {
        // The MicroBlaze ends every text with "\r\n"; the log adds its own.
        if (text.size() <= 2) {
            return;
        }
        KX_HW_LOG(info, "UBLAZE: " << text.substr(0, text.size() - 2));
    }));
}

} // namespace businesslogic::vtx::hw

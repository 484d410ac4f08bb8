/*
 * Formats the log text of a transistor switch-over. These functions only report; the template that
 * calls them decides the outcome.
 */
#include "amps/BaseMainAmpOut.h"

#include "HwLog.h"

namespace businesslogic::vtx::hw::detail {

void logSendFailed()
{
    KX_HW_LOG(warning, "setTransistors failed by setting transistors!");
}

void logReportsMissing(std::chrono::milliseconds timeout, unsigned int missing)
{
    // The double duration keeps fractions of a second: 1500 ms is logged as 1.5s, where whole
    // seconds would show 1s.
    KX_HW_LOG(warning, "Got not all transistor state messages until timeout of "
                           << std::chrono::duration<double>(timeout).count() << "s"
                           << " expired. Missing transistor count: " << missing);
}

void logReceived(const kxsharedmemory::statuspv::TransistorStates& report)
{
    // The casts make port and address print as numbers; a byte-sized field would otherwise be
    // streamed as a character.
    KX_HW_LOG(debug, "\nReceived Transistor state from Board " << static_cast<unsigned int>(report.header.port) << "."
                                                                << static_cast<unsigned int>(report.header.addr)
                                                                << "\n"
                                                                << report.content);
}

void logTransistorError(const SHARED_SHMMSG_STATUSMSGS_MSGCONTENT_CURRADJ& content)
{
    KX_HW_LOG(warning, "transistor with error: " << content);
}

} // namespace businesslogic::vtx::hw::detail

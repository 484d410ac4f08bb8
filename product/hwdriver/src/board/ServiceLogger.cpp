#include "businesslogic/vtx/hw/board/ServiceLogger.h"

#include <exception>

#include "HwLog.h"
#include "lgb/LogbookEntryCreator.h"

namespace businesslogic::vtx::hw {

void ServiceLogger::log(const std::string& text, const lgb::code::ServiceCode& code)
{
    std::lock_guard lock(m_mutex);
    if (!m_sink) {
        KX_HW_LOG(error, "service logging is not connected! Check that!");
        return;
    }
    try {
        m_sink(lgb::LogbookEntryCreator::createServiceOnly(text, code));
    } catch (const std::exception& e) {
        // The caller is the receive thread or a command; one lost entry
        // must stop neither.
        KX_HW_LOG(error, "log service logbook entry failed: " << e.what());
    }
}

void ServiceLogger::setSink(Sink sink)
{
    std::lock_guard lock(m_mutex);
    m_sink = std::move(sink);
}

} // namespace businesslogic::vtx::hw

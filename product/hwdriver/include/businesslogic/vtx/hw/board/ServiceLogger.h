#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "TarvelVop/converter/vtx/logbook/Entry.h"
#include "businesslogic/vtx/hw/board/IServiceLogger.h"

namespace businesslogic::vtx::hw {

/// The driver's service-logbook writer: stamps each entry and hands it to a
/// sink that the owner of the hardware model sets (the business process
/// forwards it to the service logbook).
///
/// Threads: any thread may log and set the sink. A mutex guards the sink and
/// is held while the sink runs, so a replaced sink is never called after
/// setSink returned. The sink therefore must not call setSink itself, nor
/// log through this logger (it would deadlock).
class ServiceLogger : public IServiceLogger
{
public:
    using Sink = std::function<void(const tarvel::vop::vtx::logbook::Entry&)>;

    /// Without a sink: each entry is dropped with the error line "service
    /// logging is not connected! Check that!". An exception of the sink is
    /// logged and the entry is lost.
    void log(const std::string& text, const lgb::code::ServiceCode& code) override;

    /// Replaces the sink (an empty function removes it). Blocks while the
    /// old sink runs.
    void setSink(Sink sink);

private:
    std::mutex m_mutex;
    Sink m_sink;
};

} // namespace businesslogic::vtx::hw

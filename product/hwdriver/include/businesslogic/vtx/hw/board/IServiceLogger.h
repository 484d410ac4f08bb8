#pragma once

#include <string>

#include "lgb/code/Code.h"

namespace businesslogic::vtx::hw {

/// Where the boards write service-logbook entries.
///
/// Threads: called from the shared-memory receive thread and the business
/// logic's threads.
class IServiceLogger
{
public:
    virtual ~IServiceLogger() = default;

    /// Writes one entry with `text` and `code`; never throws.
    virtual void log(const std::string& text, const lgb::code::ServiceCode& code) = 0;
};

} // namespace businesslogic::vtx::hw

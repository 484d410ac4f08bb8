#pragma once

#include <cstdint>
#include <string>

#include "TarvelVop/converter/vtx/enums/LogbookEntryType.h"
#include "TarvelVop/converter/vtx/structs/LogbookEntryDetails.h"

namespace tarvel::vop::vtx::structs {

/// A logbook entry as it travels between processes: kind, code number, description text and
/// details.
struct LogbookEntry
{
    enums::LogbookEntryType type{};
    std::uint64_t code{};
    std::string description;
    LogbookEntryDetails details{};

    bool operator==(const LogbookEntry&) const = default;
};

} // namespace tarvel::vop::vtx::structs

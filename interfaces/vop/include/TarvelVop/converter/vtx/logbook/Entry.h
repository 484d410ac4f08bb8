#pragma once

#include "TarvelVop/converter/common/structs/Timestamp.h"
#include "TarvelVop/converter/vtx/structs/LogbookEntry.h"

namespace tarvel::vop::vtx::logbook {

/// A logbook entry with the time it was made, as it is handed to the logbook service.
struct Entry
{
    structs::LogbookEntry value{};
    common::structs::Timestamp timestamp{};

    bool operator==(const Entry&) const = default;
};

} // namespace tarvel::vop::vtx::logbook

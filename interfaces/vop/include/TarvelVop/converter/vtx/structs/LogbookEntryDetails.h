#pragma once

#include <cstdint>
#include <string>

#include "TarvelVop/converter/vtx/enums/Generation.h"

namespace tarvel::vop::vtx::structs {

/// Where a logbook entry comes from and its parameters: unit and device number (-1 for none),
/// the parameter text and the unit's product generation.
struct LogbookEntryDetails
{
    std::int64_t unit{};
    std::int64_t device{};
    std::string params;
    enums::Generation generation{};

    bool operator==(const LogbookEntryDetails&) const = default;
};

} // namespace tarvel::vop::vtx::structs

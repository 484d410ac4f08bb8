#pragma once

#include <string>

#include "TarvelVop/converter/common/structs/Timestamp.h"

namespace tarvel::vop::Logbook {

/// A stored logbook element: its time and its stored value text.
struct Entry
{
    common::structs::Timestamp timestamp{};
    std::string value;

    bool operator==(const Entry&) const = default;
};

} // namespace tarvel::vop::Logbook

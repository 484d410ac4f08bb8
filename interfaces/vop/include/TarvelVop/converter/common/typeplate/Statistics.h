#pragma once

#include <cstdint>

namespace tarvel::vop::common::typeplate {

/// Operating statistics of a module.
struct Statistics
{
    std::uint64_t operationalHours{};
    std::uint64_t powerUpCycles{};

    bool operator==(const Statistics&) const = default;
};

} // namespace tarvel::vop::common::typeplate

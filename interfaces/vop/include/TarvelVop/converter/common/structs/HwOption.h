#pragma once

#include <cstdint>
#include <string>

namespace tarvel::vop::common::structs {

/// One installed hardware option of a device or of the system.
/// partNr is "1234.5678.02" (part number, separator, 2-digit variant), date
/// is "yyyy-mm-dd"; partName is the option's name from the fixed option
/// table and never stored.
struct HwOption
{
    std::uint64_t optionNr{};
    std::string partNr;
    std::string partName;
    std::string date;

    bool operator==(const HwOption&) const = default;
};

} // namespace tarvel::vop::common::structs

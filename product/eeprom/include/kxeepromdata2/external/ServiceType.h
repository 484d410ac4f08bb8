#pragma once

#include "kxeepromdata2/types/Date.h"
#include "kxeepromdata2/types/OpHours.h"

#include <cstdint>
#include <string>

namespace kxeepromdata2::external {

/// The unpacked service record.
struct ServiceType
{
    /// Packed as exactly six characters.
    std::string text;
    types::Date date;
    types::OpHours opHours;
    std::uint32_t value1 = 0;
    std::uint32_t value2 = 0;

    friend bool operator==(const ServiceType&, const ServiceType&) = default;
};

} // namespace kxeepromdata2::external

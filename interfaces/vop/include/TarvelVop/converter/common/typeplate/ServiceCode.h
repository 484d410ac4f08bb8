#pragma once

#include <cstdint>

#include "TarvelVop/converter/common/typeplate/ActionServiceCode.h"

namespace tarvel::vop::common::typeplate {

/// One service code of a type plate: its number and its action.
struct ServiceCode
{
    std::uint64_t circular{};
    ActionServiceCode action{};

    bool operator==(const ServiceCode&) const = default;
};

} // namespace tarvel::vop::common::typeplate

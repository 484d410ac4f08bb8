#pragma once

#include <cstdint>

namespace tarvel::vop::vtx::structs::cde {

/// Offset potentiometer settings of a CDE power detector.
struct PdPoti
{
    std::uint64_t rflOffset{};
    std::uint64_t fwdOffset{};

    bool operator==(const PdPoti&) const = default;
};

} // namespace tarvel::vop::vtx::structs::cde

#pragma once

#include <cstdint>

namespace tarvel::vop::vtx::structs::fg {

/// Potentiometer settings of an FG power detector.
struct PdPoti
{
    std::uint64_t vlPwrC{};
    std::uint64_t reflPwrC{};

    bool operator==(const PdPoti&) const = default;
};

} // namespace tarvel::vop::vtx::structs::fg

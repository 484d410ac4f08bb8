#pragma once

#include <cstdint>

namespace tarvel::vop::vtx::structs::fg {

/// Potentiometer settings of an FG preamplifier board.
struct PreAmpPoti
{
    std::uint64_t vGateCha3024{};
    std::uint64_t vGateHmc998{};
    std::uint64_t vGateHmc994{};
    std::uint64_t scalePwrInC{};

    bool operator==(const PreAmpPoti&) const = default;
};

} // namespace tarvel::vop::vtx::structs::fg

#pragma once

#include <cstdint>

namespace tarvel::vop::vtx::structs::fg {

/// The assembly calibration of an FG preamplifier board.
struct PreAmpAssemblyCal
{
    std::uint64_t version{};
    std::uint64_t vGateCha3024{};
    std::uint64_t vGateHmc998{};
    std::uint64_t vGateHmc994{};
    std::uint64_t scalePwrInC{};
    std::uint64_t odrRef{};
    std::uint64_t tempRef{};
    std::uint64_t vRef{};

    bool operator==(const PreAmpAssemblyCal&) const = default;
};

} // namespace tarvel::vop::vtx::structs::fg

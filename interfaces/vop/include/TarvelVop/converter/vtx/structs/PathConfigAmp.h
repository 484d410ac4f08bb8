#pragma once

#include <array>
#include <cstdint>

namespace tarvel::vop::vtx::structs {

/// An amplifier module used by an RF path.
struct PathConfigAmp
{
    std::uint64_t unitOfDevice{};
    std::uint64_t bus{};
    std::uint64_t module{};
    std::array<std::uint64_t, 7> values{};

    bool operator==(const PathConfigAmp&) const = default;
};

} // namespace tarvel::vop::vtx::structs

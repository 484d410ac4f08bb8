#pragma once

#include <cstdint>

namespace tarvel::vop::vtx::structs {

/// A power-supply board used by an RF path, with its potentiometer setting.
struct PathConfigPab
{
    std::uint64_t unitOfDevice{};
    std::uint64_t bus{};
    std::uint64_t poti{};

    bool operator==(const PathConfigPab&) const = default;
};

} // namespace tarvel::vop::vtx::structs

#pragma once

#include <array>
#include <cstdint>

namespace tarvel::vop::vtx::structs {

/// A power detector used by an RF path.
struct PathConfigPd
{
    std::uint64_t unitOfDevice{};
    std::uint64_t bus{};
    std::uint64_t module{};
    std::array<std::uint64_t, 6> values{};

    bool operator==(const PathConfigPd&) const = default;
};

} // namespace tarvel::vop::vtx::structs

#pragma once

#include <cstdint>

namespace tarvel::vop::vtx::structs {

/// The position of one switch of an external RF switch unit for an RF path.
struct SwitchControlSwitchConfig
{
    std::uint64_t switchControlNo{};
    std::uint64_t switchNo{};
    std::uint64_t switchPosition{};

    bool operator==(const SwitchControlSwitchConfig&) const = default;
};

} // namespace tarvel::vop::vtx::structs

#pragma once

#include <cstdint>

namespace tarvel::vop::vtx::structs {

/// The position of a unit's switch port for an RF path.
struct SwitchPortSwitchConfig
{
    std::uint64_t unitNo{};
    std::uint64_t switchPortNo{};
    std::uint64_t switchPosition{};
    std::uint64_t switchPosition2{};

    bool operator==(const SwitchPortSwitchConfig&) const = default;
};

} // namespace tarvel::vop::vtx::structs

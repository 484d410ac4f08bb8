#pragma once

#include <cstdint>

namespace tarvel::vop::vtx::structs {

/// The configuration of one device of the system.
struct DeviceConfig
{
    bool enabled{};
    std::uint64_t noOfRfPaths{};
    std::uint64_t noOfRfPathGroups{};

    bool operator==(const DeviceConfig&) const = default;
};

} // namespace tarvel::vop::vtx::structs

#pragma once

#include <cstdint>

namespace tarvel::vop::vtx::structs {

/// The ACB's registers: project type, version, variant, patch, fan speeds, exception status,
/// watchdog.
struct AcbxRegister
{
    std::uint64_t projectType{};
    std::uint64_t version{};
    std::uint64_t variant{};
    std::uint64_t patch{};
    std::uint64_t fanSpeed0{};
    std::uint64_t fanSpeed1{};
    std::uint64_t excStat{};
    std::uint64_t watchdog{};

    bool operator==(const AcbxRegister&) const = default;
};

} // namespace tarvel::vop::vtx::structs

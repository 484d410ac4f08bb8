#pragma once

#include <cstdint>
#include <string>

namespace tarvel::vop::common::typeplate {

/// The numeric identity read from an EEPROM ident block.
struct Ident
{
    std::string name;
    std::uint64_t partNumber{};
    std::uint64_t productDate{};
    std::uint64_t serialNumber{};
    std::uint64_t variant{};
    std::uint64_t hwCode{};
    std::uint64_t productIndex{};
    std::uint64_t readCode{};
    std::uint64_t testInstruction{};

    bool operator==(const Ident&) const = default;
};

} // namespace tarvel::vop::common::typeplate

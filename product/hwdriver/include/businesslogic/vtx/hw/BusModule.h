#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>

namespace businesslogic::vtx::hw {

/// The slot of a board in a unit: the bus (the amplifier or detector line it
/// sits on) and its module position on that bus. Amplifier modules use bus
/// and module 0-3, power detectors 0-1, power-supply boards bus 0-1 and
/// module 0-2; nothing here checks the ranges. Ordered bus first, then
/// module: the order of every ordered container keyed by it.
struct BusModule
{
    unsigned int bus = 0;
    unsigned int module = 0;

    friend auto operator<=>(const BusModule&, const BusModule&) = default;

    /// "." + bus + "." + module (".2.3"), appended to board names.
    std::string dotted() const;
};

/// Writes bus, ".", module: "2.3".
std::ostream& operator<<(std::ostream& os, const BusModule& address);

} // namespace businesslogic::vtx::hw

/// bus XOR module.
template <>
struct std::hash<businesslogic::vtx::hw::BusModule>
{
    std::size_t operator()(const businesslogic::vtx::hw::BusModule& address) const noexcept
    {
        return address.bus ^ address.module;
    }
};

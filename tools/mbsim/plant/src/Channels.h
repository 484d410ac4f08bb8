#pragma once

// The channel tables of the board models by their names in the driver's
// name tables, so that a plant signal is written as the driver names it.

#include <optional>
#include <span>
#include <string_view>

namespace kxmbsim::plant::channels {

struct ChannelTable
{
    /// Data type of its records (ADC, GPIO, register).
    unsigned dataType = 0;
    std::span<const char* const> names;
};

/// The table `table` of a board of class `major` and hardware type
/// `hwType`; none when that model has no such table.
std::optional<ChannelTable> find(unsigned major, unsigned hwType, std::string_view table);

} // namespace kxmbsim::plant::channels

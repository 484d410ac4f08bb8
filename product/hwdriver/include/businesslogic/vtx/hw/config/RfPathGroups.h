#pragma once

#include <array>
#include <functional>
#include <string>

#include "tarvel/system/Signals.h"

namespace businesslogic::vtx::hw {

/// One RF path group of the device: a name and the RF paths it combines.
struct RfPathGroup
{
    /// At most 20 characters are stored.
    std::string name;
    /// How many leading entries of `rfPaths` count (at most 32).
    unsigned noOfRfPaths = 1;
    /// RF path numbers (each at most 255); entries behind the count are 0.
    std::array<unsigned, 32> rfPaths{};

    /// The group a device has when nothing is stored: "---" with RF path 0.
    static RfPathGroup getDefault();

    bool operator==(const RfPathGroup&) const = default;
};

/// The 32 RF path groups (ACB EEPROM block 12004), each its own observable
/// value.
struct RfPathGroups
{
    /// Byte 0 of the stored block, written back as read; no setter touches it.
    tarvel::system::signals::Value<unsigned, tarvel::system::signals::AssignAlways> leadByte{1u};
    std::array<tarvel::system::signals::Value<RfPathGroup, tarvel::system::signals::AssignAlways>, 32> groups;
};

struct RfPathGroupsSet
{
    /// Stores all 32 groups; false when the EEPROM write failed.
    std::function<bool()> write;
    /// Replaces group `index` (0-31) and emits its signal. False without a
    /// message for an index above 31 or before the ACB typeplate was read;
    /// false with an error log for a group the block cannot hold (name above
    /// 20 characters, count above 32, an RF path number above 255).
    std::function<bool(unsigned index, const RfPathGroup& group)> setGroup;
};

} // namespace businesslogic::vtx::hw

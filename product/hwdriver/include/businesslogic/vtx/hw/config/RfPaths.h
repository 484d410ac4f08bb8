#pragma once

#include <array>
#include <functional>

#include "TarvelVop/converter/vtx/structs/RfPathConf.h"
#include "tarvel/system/Signals.h"

namespace businesslogic::vtx::hw {

namespace rfpath {

/// The configuration of an RF path that nothing was stored for: "---",
/// gains -31.75 to 31.75 dB, no power, range "---------" undefined, no parts.
tarvel::vop::vtx::structs::RfPathConf createDefault();

} // namespace rfpath

/// The 32 RF path configurations (ACB EEPROM block 12005).
struct RfPaths
{
    /// Byte 0 of the stored block, written back as read; no setter touches it.
    tarvel::system::signals::Value<unsigned, tarvel::system::signals::AssignAlways> leadByte{1u};
    /// One observable value for all 32 paths: every change emits once, with
    /// all of them.
    tarvel::system::signals::Value<std::array<tarvel::vop::vtx::structs::RfPathConf, 32>,
                                   tarvel::system::signals::AssignAlways>
        paths;
};

struct RfPathsSet
{
    /// Stores all 32 paths; false when the EEPROM write failed.
    std::function<bool()> write;
    /// Replaces path `index` (0-31) and emits the array once. False without
    /// a message for an index above 31 or before the ACB typeplate was read;
    /// false with an error log for a configuration the block cannot hold:
    /// a name above 20 characters, more than 4 detectors, 16 amplifiers, 2
    /// supplies, 10 switches or 10 switch ports, a slot value beyond its
    /// byte or 16-bit field, powers, start or stop above 4,294,967,295, a
    /// range text neither empty nor of 9 characters.
    /// Callers serialise their calls (copy, change and assign are separate
    /// steps).
    std::function<bool(unsigned index, const tarvel::vop::vtx::structs::RfPathConf& path)> setPath;
};

} // namespace businesslogic::vtx::hw

#pragma once

// The published record of one printed circuit board of a module (part
// number, variant, product index, serial number, record version) and its
// setters.

#include <functional>
#include <string>

#include "tarvel/system/Signals.h"

namespace businesslogic::vtx::hw {

/// Text values of one PCB record; each emits only when its text changes.
/// Empty until the owning typeplate has read or defaulted its block.
struct PcbTypeplate
{
    using Text = tarvel::system::signals::Value<std::string, tarvel::system::signals::AssignOnlyOnChange<2>>;

    Text version;
    /// "1234.5678".
    Text partNumber;
    /// Two digits.
    Text variant;
    /// "12.34".
    Text productIndex;
    Text serialNumber;
};

/// The setters of one PCB record. The text setters change the pending
/// record only and give false for a text the field does not accept; `store`
/// writes the pending record into its EEPROM block and publishes it, false
/// when the typeplate was never read or the write failed. Any thread, one
/// at a time per record.
struct PcbTypeplateSet
{
    std::function<bool()> store;
    std::function<bool(const std::string&)> partNumber;
    std::function<bool(const std::string&)> variant;
    std::function<bool(const std::string&)> productIndex;
    std::function<bool(const std::string&)> serialNumber;
};

} // namespace businesslogic::vtx::hw

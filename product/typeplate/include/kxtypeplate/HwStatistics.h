#pragma once

#include <string>

namespace kxtypeplate {

/// Operating hours and power-up cycles of a device without a type-plate
/// EEPROM, kept as a record at offset 0 of a raw partition: the 4-character
/// marker, a 32-bit length (text + 8, little-endian) and the counters as
/// styled JSON {"hwStatistics": {"operatingHours": h, "powerUpCycles": c}}.
/// Whatever follows the text (an older, longer record) is left alone.
///
/// Keeps no descriptor open. Not locked: the owner serialises calls.
class HwStatistics
{
public:
    /// `devicePath` is an absolute system path ("/dev/sda3"); it is opened
    /// under the root prefix.
    HwStatistics(std::string marker, std::string devicePath);

    /// False (error "could not open <path>") when the device cannot be
    /// opened; the outputs stay untouched. Otherwise true: the counters of
    /// the record, or 0 and 0 when there is no usable record (no marker, a
    /// length below 9 or beyond 64 KiB, a text cut short by the end of the
    /// device). Members missing from the text read as 0.
    bool fetch(int& operatingHours, int& powerUpCycles);

    /// Rewrites the record in place (no creation, no truncation); also on a
    /// device without the marker. False when the device cannot be opened or
    /// a part of the record is written short.
    bool store(int operatingHours, int powerUpCycles);

private:
    std::string m_marker;
    std::string m_devicePath;
};

} // namespace kxtypeplate

#pragma once

#include <cstdint>
#include <vector>

namespace kxeepromdata2 {

/// Byte access to one EEPROM window (a byte range of an EEPROM device).
/// Implementations: GenericLinuxEepromAccess (a file), the hardware driver's
/// board EEPROMs, the telnet access of the external switch unit.
class IEepromAccess
{
public:
    virtual ~IEepromAccess() = default;

    /// All bytes of the window.
    virtual std::vector<std::uint8_t> read() const = 0;

    /// Writes `bytes` at `offset` of the window; false when not all of them
    /// reached the device.
    virtual bool write(const std::vector<std::uint8_t>& bytes, unsigned int offset) = 0;

    /// Length of the window in bytes.
    virtual unsigned int eepromSize() const = 0;
};

} // namespace kxeepromdata2

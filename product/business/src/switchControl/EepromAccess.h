#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "kxeepromdata2/IEepromAccess.h"
#include "switchControl/ISwitchControlTelnetClient.h"

namespace businesslogic::vtx {

/// The EEPROM of an external RF switch unit as the EEPROM-image library
/// reads it: the first 44 bytes through the unit's I2C bridge, over the
/// unit's "I2c" connection. Read-only; never writes the unit's EEPROM.
///
/// read() takes over the connection's received-bytes callback while it runs
/// and clears it before it returns; it must not run alongside other users of
/// that callback. Not for several threads at once.
class EepromAccess final : public kxeepromdata2::IEepromAccess
{
public:
    /// `i2c` must outlive the access. `requestWait`: how long each request
    /// waits for its answer; the answer is not polled, so the wait is taken
    /// in full and an answer that comes later is lost.
    explicit EepromAccess(ISwitchControlTelnetClient& i2c,
                          std::chrono::milliseconds requestWait = std::chrono::milliseconds(100));

    /// Sets the unit's read address to 0, reads 44 bytes and returns them
    /// followed by FF FF (46 bytes). A failed exchange is logged and leaves
    /// what the unit sent, or nothing, in front of FF FF; it never throws
    /// for the unit's answers. Blocks for two request waits.
    std::vector<std::uint8_t> read() const override;

    /// Not supported: logs a warning and returns false.
    bool write(std::vector<std::uint8_t> const& bytes, unsigned int offset) override;

    /// Not supported: logs a warning and returns 0.
    unsigned int eepromSize() const override;

private:
    ISwitchControlTelnetClient& _i2c;
    std::chrono::milliseconds const _requestWait;
};

} // namespace businesslogic::vtx

#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "kxeepromdata2/external/IdentType.h"
#include "switchControl/ISwitchControlTelnetClient.h"

namespace businesslogic::vtx {

/// Reads the ident block of a switch unit's type plate over its "I2c"
/// connection and logs it in one info line under `fullName` (the unit
/// driver's name, swCtl0), as the unit driver does at the end of its
/// construction. Every failure (unit silent or refusing, no ident block, a
/// value out of range) is logged as " Exception occurred during getting
/// typeplate" and gives nullopt; nothing is thrown. Blocks for two request
/// waits (EepromAccess). Takes over the connection's received-bytes callback
/// while it runs.
std::optional<kxeepromdata2::external::IdentType> SwitchControlTypeplateRead(
    ISwitchControlTelnetClient& i2c, std::string const& fullName,
    std::chrono::milliseconds requestWait = std::chrono::milliseconds(100));

} // namespace businesslogic::vtx

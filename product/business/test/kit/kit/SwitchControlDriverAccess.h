#pragma once

// The switch-unit driver's steps that no caller reaches alone, for its
// tests: one update cycle on the test's thread (no message thread, so the
// test decides when cycles run), the expander set-up, a single exchange and
// the interface reset.

#include <memory>
#include <string>
#include <vector>

#include "switchControl/SwitchControlDriver.h"

namespace businesslogic::vtx::test {

struct SwitchControlDriverAccess
{
    static void cycle(SwitchControlDriver& driver) { driver._SwitchesUpdate(); }
    static void expanders(SwitchControlDriver& driver)
    {
        using Slave = SwitchControlTelnetClient::SlaveAddresses;
        driver._InitIoExpander(1, Slave::Expander1, {0x06, 0x00, 0x00});
        driver._InitIoExpander(2, Slave::Expander2, {0x06, 0x00, 0xFF});
    }
    static std::vector<unsigned char> exchange(SwitchControlDriver& driver, std::string const& name,
                                               std::vector<unsigned char> const& frame)
    {
        return driver._MessageWrite(name, frame);
    }
    static bool resetHw(SwitchControlDriver& driver, std::unique_ptr<ISwitchControlTelnetClient> connection)
    {
        return driver._ResetHW(std::move(connection));
    }
};

} // namespace businesslogic::vtx::test

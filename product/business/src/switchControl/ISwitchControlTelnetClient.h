#pragma once

#include "businesslogic/vtx/telnet/IAsioTelnetClient.h"

namespace businesslogic::vtx {

/// One connection to an external RF switch unit ("I2c" or "TtlIo"): a telnet
/// client that carries binary data. Adds nothing to the telnet client; the
/// own type lets the switch-unit code and its tests exchange the connection
/// class.
class ISwitchControlTelnetClient : public telnet::IAsioTelnetClient
{
};

} // namespace businesslogic::vtx

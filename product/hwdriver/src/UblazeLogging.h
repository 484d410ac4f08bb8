#pragma once

// The MicroBlaze's own log texts in the driver's log.

#include "kxsharedmemory/PvInterpreter.h"
#include "tarvel/system/ConnectionGuard.h"

namespace businesslogic::vtx::hw {

/// Logs every complete log text of the MicroBlaze that reaches `interpreter`
/// at info level as "UBLAZE: " + the text without its last two characters
/// (its line end); a text of two characters or fewer logs nothing. The
/// handler runs where the interpreter runs (the receive thread); its
/// connection is kept in `guard`, which must be cleared before the
/// interpreter goes.
void connectLogging(kxsharedmemory::PvInterpreter& interpreter, tarvel::system::ConnectionGuard& guard);

} // namespace businesslogic::vtx::hw

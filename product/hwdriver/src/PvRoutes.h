#pragma once

// The routes of the MicroBlaze's process values: each record kind of the
// interpreter is connected to the one handler of the ACB input, the switch
// ports or a board collection that passes it on to its board.

#include <utility>

#include "tarvel/system/ConnectionGuard.h"

namespace kxsharedmemory {
class PvInterpreter;
}

namespace businesslogic::vtx::hw {

class IAcbIn;
class IAmpsInternal;
class IPabsInternal;
class IPdsInternal;
class SwitchPorts;

/// Connects `value`'s signal to `handler` of `target` and keeps the
/// connection in `guard`. Each signalled record is handed to the handler by
/// reference (the value holds it still while its slots run); the handler's
/// result, if any, is dropped. `target` must outlive the
/// connection (clear the guard first).
template <typename Value, typename Target, typename Handler>
void conToCb(tarvel::system::ConnectionGuard& guard, const Value& value, Target* target, Handler&& handler)
{
    guard.addConnection(value.connect(
        [target, h = std::forward<Handler>(handler)](const auto& record) { static_cast<void>((target->*h)(record)); }));
}

/// Makes the eighteen process-value routes into `guard`: the amplifier
/// records (CDE, transistor states, FG), the switch record, the ACB records,
/// the detector records and the PAB record, in this order. Every route runs
/// on the thread that feeds `interpreter`. Run it once: a second call doubles
/// every route. All targets must outlive the routes.
void connectPvCallbacks(tarvel::system::ConnectionGuard& guard, const kxsharedmemory::PvInterpreter& interpreter,
                        IAmpsInternal& amps, SwitchPorts& switchPorts, IAcbIn& acbIn, IPdsInternal& pds,
                        IPabsInternal& pabs);

} // namespace businesslogic::vtx::hw

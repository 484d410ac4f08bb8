#pragma once

#include <optional>

#include "TarvelVop/converter/common/Tristate.h"
#include "tarvel/system/Signals.h"

namespace businesslogic::vtx {

/// The two state values every element (system, device, unit) publishes,
/// as the nodes "hwCfgValid" and "sumState" of its states interface. Both
/// are empty until first assigned; an assignment signals only when it
/// changes the value (the first one to an empty value always does).
///
/// The element owns its record and keeps it at one address for its life:
/// the parent's states object and the publishing adapters hold pointers to
/// it. Any thread may read and assign (see Value).
struct StatesSignals
{
    StatesSignals() = default;
    StatesSignals(StatesSignals const&) = delete;
    StatesSignals& operator=(StatesSignals const&) = delete;

    /// The element's hardware configuration is valid.
    tarvel::system::signals::Value<std::optional<bool>, tarvel::system::signals::AssignOnlyOnChange<2>>
        hwConfigValid;
    /// Summary state okay / warning / fault.
    tarvel::system::signals::Value<std::optional<tarvel::vop::common::Tristate>,
                                   tarvel::system::signals::AssignOnlyOnChange<2>>
        sumState;
};

} // namespace businesslogic::vtx

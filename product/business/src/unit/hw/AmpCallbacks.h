#pragma once

#include <functional>

#include "helper/LgbIfInterlock.h"

namespace businesslogic::vtx {

/// What the unit hardware hands to every new-generation amplifier module
/// it creates. The modules keep a reference to the record (or to its
/// functions): it must outlive them.
/// The unit's record is owned by the unit hardware's callbacks
/// (UnitHwCallbacks), on the heap so that it stays in place.
struct AmpCallbacks
{
    /// The unit's logbook functions, for each module's board logbook.
    LgbIfInterlockFunctions const& interlockFunctions;
    /// Sets (true) or releases (false) the unit's RF inhibit; true for
    /// success. Empty until the unit hardware is initialised.
    std::function<bool(bool)> rfInhibit;
};

} // namespace businesslogic::vtx

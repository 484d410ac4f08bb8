#pragma once

#include "helper/LgbIfInterlock.h"

namespace businesslogic::vtx {

/// What the unit hardware hands to every power-supply module it creates.
/// The modules keep the reference to the functions: the record's functions
/// must outlive them.
/// The unit's record is owned by the unit hardware's callbacks
/// (UnitHwCallbacks), on the heap so that it stays in place.
struct PabCallbacks
{
    /// The unit's logbook functions, for each module's board logbook.
    LgbIfInterlockFunctions const& interlockFunctions;
};

} // namespace businesslogic::vtx

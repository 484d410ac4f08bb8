#pragma once

#include "unit/hw/IPab.h"
#include "unit/hw/IPabs.h"
#include "unit/hw/ModulesBySlot.h"

namespace businesslogic::vtx {

/// The collection of the unit's power-supply modules, owned and keyed by
/// slot: add() files a module ("add pab.0.2"), refuses a second one at an
/// occupied slot ("add pab.0.2 already contained") and destroys it.
/// Threads: as IPabs.
class Pabs : public ModulesBySlot<IPabs, IPab>
{
public:
    Pabs() : ModulesBySlot("pab") {}
};

} // namespace businesslogic::vtx

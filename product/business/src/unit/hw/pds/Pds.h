#pragma once

#include "unit/hw/ModulesBySlot.h"
#include "unit/hw/pds/IPd.h"
#include "unit/hw/pds/IPds.h"

namespace businesslogic::vtx {

/// The collection of a unit's power detectors, owned and keyed by slot:
/// add() files a detector ("add pd.1.0"), refuses a second one at an
/// occupied slot ("add pd.1.0 already contained") and destroys it.
/// Threads: as IPds.
class Pds : public ModulesBySlot<IPds, IPd>
{
public:
    Pds() : ModulesBySlot("pd") {}
};

} // namespace businesslogic::vtx

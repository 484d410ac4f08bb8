/*
 * Builds the three records around the same logbook functions and hands them out by reference; the
 * amplifier record starts with an empty RF-inhibit function.
 */
#include "unit/hw/UnitHwCallbacks.h"

#include "unit/hw/AmpCallbacks.h"
#include "unit/hw/PabCallbacks.h"
#include "unit/hw/PdCallbacks.h"

namespace businesslogic::vtx {

UnitHwCallbacks::UnitHwCallbacks(LgbIfInterlockFunctions const& functions)
    : m_amp(std::make_unique<AmpCallbacks>(AmpCallbacks{functions, {}})),
      m_pab(std::make_unique<PabCallbacks>(PabCallbacks{functions})),
      m_pd(std::make_unique<PdCallbacks>(PdCallbacks{functions}))
{
}

// Defaulted where the record types are complete; the header does not define them, and unique_ptr
// needs the full type to delete.
UnitHwCallbacks::~UnitHwCallbacks() = default;

AmpCallbacks& UnitHwCallbacks::ampCallbacks()
{
    return *m_amp;
}

PabCallbacks& UnitHwCallbacks::pabCallbacks()
{
    return *m_pab;
}

PdCallbacks& UnitHwCallbacks::pdCallbacks()
{
    return *m_pd;
}

} // namespace businesslogic::vtx

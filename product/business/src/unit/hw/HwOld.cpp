/*
 * Creates the amplifier collection and hands out that same object under two types.
 */
#include "unit/hw/HwOld.h"

#include "unit/hw/AmpsOld.h"

namespace businesslogic::vtx {

HwOld::HwOld() : m_amps(std::make_unique<AmpsOld>())
{
}

// Defined here because destroying the unique_ptr needs the complete AmpsOld.
HwOld::~HwOld() = default;

AmpsOld& HwOld::GetAmps()
{
    return *m_amps;
}

AmpsOld const& HwOld::GetAmps() const
{
    return *m_amps;
}

IAmpsOld& HwOld::GetIAmps()
{
    return *m_amps;
}

IAmpsOld const& HwOld::GetIAmps() const
{
    return *m_amps;
}

} // namespace businesslogic::vtx

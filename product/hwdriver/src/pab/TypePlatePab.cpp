/*
 * Sets up a PAB's typeplate at construction: the base board gets its defaults first, then a bus
 * client, and then reads the EEPROM for the expected hardware code.
 */
#include "pab/TypePlatePab.h"

#include "businesslogic/vtx/hw/pab/Pab.h"

namespace businesslogic::vtx::hw {

TypePlatePab::TypePlatePab(IUBlaze& ublaze, const BusModule& address, const UBlazeClientFactories& factories,
                           const DefaultTpValues& defaults, tarvel::vop::vtx::enums::PabType type)
    : m_baseBoard(defaults)
{
    // The client has to be in place before init, which reads through it. It takes its name from
    // the base board, which therefore needs its defaults already.
    m_baseBoard.initUBlazeClient(factories.createClientModule(m_baseBoard.name(), ublaze, address));
    m_baseBoard.init(eHWMAJORTYPE_PAB, Pab::convertType(type), kEepromSize);
}

TypePlatePab::TypePlatePab(IUBlaze& ublaze, const BusModule& address, const DefaultTpValues& defaults,
                           tarvel::vop::vtx::enums::PabType type)
    : TypePlatePab(ublaze, address, UBlazeClientFactories(), defaults, type)
{
}

} // namespace businesslogic::vtx::hw

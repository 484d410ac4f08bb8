/*
 * Switches a PAB's relay and drain switch, each as a GPIO command with a single entry that goes
 * out through the actors.
 */
#include "pab/PabLambdaOut.h"

#include "businesslogic/vtx/hw/pab/Pab.h"

namespace businesslogic::vtx::hw {

// The actors are built on m_client, so m_client has to stay declared before m_actors.
PabLambdaOut::PabLambdaOut(IUBlaze& ublaze, const BusModule& address, tarvel::vop::vtx::enums::PabType type,
                           const ActorsFactory<IPabActors>& factory)
    : m_client("pab", ublaze, address.bus), m_actors(factory.create(m_client, Pab::convertType(type)))
{
}

bool PabLambdaOut::relayOn(bool on)
{
    return m_actors->setGpios("relayOn", {{ePAB_SPI_00_GPIO_OUT_CH_RELAY, on}});
}

bool PabLambdaOut::drainSwOn(bool on)
{
    return m_actors->setGpios("drainSwOn", {{ePAB_SPI_00_GPIO_OUT_CH_DRAIN_SWITCH, on}});
}

} // namespace businesslogic::vtx::hw

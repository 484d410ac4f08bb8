#pragma once

#include <memory>

#include "TarvelVop/converter/vtx/enums/PabType.h"
#include "businesslogic/vtx/hw/BusModule.h"
#include "businesslogic/vtx/hw/IUBlaze.h"
#include "businesslogic/vtx/hw/pab/IPabLambdaOut.h"
#include "pab/PabActors.h"
#include "ublaze/UBlazeClient.h"

namespace businesslogic::vtx::hw {

/// A PAB's output part over a bus client "pab" for the board's bus. Keeps
/// no state of the hardware; the link serialises the commands.
class PabLambdaOut : public IPabLambdaOut
{
public:
    /// `ublaze` must outlive this part; the actors come from `factory` with
    /// the type's hardware code.
    PabLambdaOut(IUBlaze& ublaze, const BusModule& address, tarvel::vop::vtx::enums::PabType type,
                 const ActorsFactory<IPabActors>& factory);

    /// Channel 2.
    bool relayOn(bool on) override;
    /// Channel 0.
    bool drainSwOn(bool on) override;

private:
    UBlazeClientBus m_client;
    std::unique_ptr<IPabActors> m_actors;
};

} // namespace businesslogic::vtx::hw

#pragma once

#include <memory>

#include "TarvelVop/converter/vtx/enums/PabType.h"
#include "businesslogic/vtx/hw/IUBlaze.h"
#include "businesslogic/vtx/hw/board/IServiceLogger.h"
#include "businesslogic/vtx/hw/pab/IPabFactory.h"
#include "board/Actors.h"
#include "board/Board.h"
#include "typeplate/BaseBoardTypeplate.h"

namespace businesslogic::vtx::hw {

class IPabActors;

/// Assembles one PAB board: typeplate (`TP`), input part named after the
/// dotted address, output part with the family's actors, then the board
/// (which reads the typeplate and switches off). Exceptions of the parts
/// pass; the parts built so far are released. `serviceLogger` and `ublaze`
/// must outlive the board.
template <class BoardT, class TP, class In, class Out>
std::unique_ptr<IPabLambda> createPab(const BusModule& address, tarvel::vop::vtx::enums::PabType type,
                                      IServiceLogger& serviceLogger, IUBlaze& ublaze,
                                      const DefaultTpValues& defaults)
{
    typename BoardT::Internals internals;
    internals.tp = std::make_unique<TP>(ublaze, address, defaults, type);
    internals.in = std::make_unique<In>(address.dotted(), serviceLogger);
    internals.out = std::make_unique<Out>(ublaze, address, type, ActorsFactory<IPabActors>());
    return std::make_unique<BoardT>(address, type, std::move(internals));
}

/// Builds the three PAB kinds with their typeplate defaults (read always,
/// variant 2): lambda 4120.6840, lambda4Hu 4120.6720, meanwell4Hu
/// 4120.6690.
class PabFactory : public IPabFactory
{
public:
    /// Both must outlive the boards built.
    PabFactory(IUBlaze& ublaze, IServiceLogger& serviceLogger);

    std::unique_ptr<IPabLambda> createPabLambda(const BusModule& address) const override;
    std::unique_ptr<IPabLambda> createPabLambda4Hu(const BusModule& address) const override;
    std::unique_ptr<IPabLambda> createPabMeanwell4Hu(const BusModule& address) const override;

    /// The typeplate defaults of a kind that is built; throws
    /// std::out_of_range for any other.
    static const DefaultTpValues& defaults(tarvel::vop::vtx::enums::PabType type);

private:
    std::unique_ptr<IPabLambda> _create(const BusModule& address, tarvel::vop::vtx::enums::PabType type) const;

    IUBlaze& m_ublaze;
    IServiceLogger& m_serviceLogger;
};

} // namespace businesslogic::vtx::hw

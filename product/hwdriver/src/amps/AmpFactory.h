#pragma once

#include <memory>

#include "board/Board.h"
#include "businesslogic/vtx/hw/IUBlaze.h"
#include "businesslogic/vtx/hw/amps/IAmpFactory.h"
#include "businesslogic/vtx/hw/board/IServiceLogger.h"
#include "typeplate/BaseBoardTypeplate.h"

namespace businesslogic::vtx::hw {

/// Builds one amplifier board from its three parts: the typeplate (link,
/// address, defaults, type), the input (address, service logger) and the
/// output (link, address, type). Whatever was built when a step throws is
/// released and the exception passes on.
template <class Board, class TypePlate, class In, class Out>
std::unique_ptr<Board> createAmp(const BusModule& address, tarvel::vop::vtx::enums::AmpType type,
                                 IServiceLogger& serviceLogger, IUBlaze& ublaze, const DefaultTpValues& defaults)
{
    BoardInternals<typename Board::TP, typename Board::In, typename Board::Out> internals;
    internals.tp = std::make_unique<TypePlate>(ublaze, address, defaults, type);
    internals.in = std::make_unique<In>(address, serviceLogger);
    internals.out = std::make_unique<Out>(ublaze, address, type);
    return std::make_unique<Board>(address, type, std::move(internals));
}

/// The library's amplifier factory. The service logger and the link are
/// not owned and must outlive the factory and every board it built.
class AmpFactory : public IAmpFactory
{
public:
    AmpFactory(IServiceLogger& serviceLogger, IUBlaze& ublaze);

    std::unique_ptr<IMainAmpCde> createMainCde(const BusModule& address) const override;
    std::unique_ptr<IPreAmpCde> createPreCde(const BusModule& address) const override;
    std::unique_ptr<IMainAmpFg> createMainFg(const BusModule& address) const override;
    std::unique_ptr<IPreAmpFg> createPreFg(const BusModule& address) const override;
    std::unique_ptr<IPreAmpFg> createPreF(const BusModule& address) const override;

    /// The typeplate defaults of each kind.
    static const DefaultTpValues kMainCdeDefaults;
    static const DefaultTpValues kPreCdeDefaults;
    static const DefaultTpValues kMainFgDefaults;
    static const DefaultTpValues kPreFgDefaults;
    static const DefaultTpValues kPreFDefaults;

private:
    IServiceLogger& m_serviceLogger;
    IUBlaze& m_ublaze;
};

} // namespace businesslogic::vtx::hw

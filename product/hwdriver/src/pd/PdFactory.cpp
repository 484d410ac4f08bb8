/*
 * Assembles complete detector boards from a typeplate, an input part and an output part. The two
 * CDE kinds share createCdePd and differ only in type and default part number, while FG has its
 * own part classes. The parts are gathered in an Internals object and then moved into the board.
 */
#include "pd/PdFactory.h"

#include "pd/PdBoards.h"
#include "pd/PdIn.h"
#include "pd/PdOut.h"
#include "typeplate/TypePlatePd.h"

namespace businesslogic::vtx::hw {

using tarvel::vop::vtx::enums::PdType;

namespace {

// Typeplate defaults; the part numbers are raw, without the dot.
constexpr unsigned int kVariant = 2;
constexpr unsigned int kCdeInternalPartNumber = 41208330;
constexpr unsigned int kCdeCombinerPartNumber = 41208560;
constexpr unsigned int kFgPartNumber = 41209380;

} // namespace

PdFactory::PdFactory(IUBlaze& ublaze, IServiceLogger& serviceLogger) : m_ublaze(ublaze), m_serviceLogger(serviceLogger)
{
}

std::unique_ptr<IPdCde> PdFactory::createCdeInt(const BusModule& address) const
{
    return createCdePd(address, PdType::cdeInternal, kCdeInternalPartNumber);
}

std::unique_ptr<IPdCde> PdFactory::createCdeComb(const BusModule& address) const
{
    return createCdePd(address, PdType::cdeCombiner, kCdeCombinerPartNumber);
}

// All three parts must be set before the move into PdCde, since the board answers from them. The
// same `type` goes to typeplate, output and board, so that they agree on the hardware code.
std::unique_ptr<IPdCde> PdFactory::createCdePd(const BusModule& address, PdType type, unsigned int partNumber) const
{
    const DefaultTpValues defaults{partNumber, "typePlateMcCde", true, kVariant};
    PdCde::Internals internals;
    internals.tp = std::make_unique<TypePlateMcCde>(m_ublaze, address, defaults, type);
    internals.in = std::make_unique<PdCdeIn>(address, m_serviceLogger);
    // A temporary factory is enough: the output part calls it once while being constructed and
    // keeps only the actors it returns.
    internals.out = std::make_unique<PdCdeOut>(m_ublaze, address, type, ActorsFactory<IPdCdeActors>());
    return std::make_unique<PdCde>(std::move(internals), address, type);
}

std::unique_ptr<IPdFg> PdFactory::createFg(const BusModule& address) const
{
    const DefaultTpValues defaults{kFgPartNumber, "typePlateMcFg", true, kVariant};
    PdFg::Internals internals;
    internals.tp = std::make_unique<TypePlateMcFg>(m_ublaze, address, defaults, PdType::fg);
    internals.in = std::make_unique<PdFgIn>(address, m_serviceLogger);
    // No type is passed here, because PdFgOut has a fixed hardware code.
    internals.out = std::make_unique<PdFgOut>(m_ublaze, address, ActorsFactory<IPdFgActors>());
    return std::make_unique<PdFg>(std::move(internals), address);
}

} // namespace businesslogic::vtx::hw

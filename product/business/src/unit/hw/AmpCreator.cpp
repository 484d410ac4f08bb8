/*
 * Turns the driver's board lists into business modules and hands their ownership to the
 * collection. Each list entry is a variant whose active alternative selects the module class, so
 * one template serves main amplifiers and preamplifiers alike.
 */
#include "unit/hw/AmpCreator.h"

#include <variant>

#include "unit/hw/amps/AmpMainCde.h"
#include "unit/hw/amps/AmpPreCde.h"
#include "unit/hw/amps/Amps.h"
#include "unit/hw/amps/fg/AmpMainFg.h"
#include "unit/hw/amps/fg/AmpPreFg.h"

namespace businesslogic::vtx {

namespace {

/// The module of the entry's generation: alternative 0 is the CDE board,
/// alternative 1 the FG board.
template <class Cde, class Fg, class Entry>
std::unique_ptr<IAmp> moduleOf(Entry const& board, AmpCallbacks const& callbacks)
{
    // A valueless variant has index variant_npos and lands in default, so std::get is reached only
    // with the matching alternative and cannot throw here.
    switch (board.index()) {
    case 0:
        return std::make_unique<Cde>(std::get<0>(board).get(), callbacks);
    case 1:
        return std::make_unique<Fg>(std::get<1>(board).get(), callbacks);
    default:
        return {};
    }
}

} // namespace

void AmpCreator::create(hw::IAmps& boards, Amps& amps, AmpCallbacks const& callbacks) const
{
    for (auto const& board : boards.mainAmps()) {
        // An empty result is skipped, so amps.add never receives a null pointer from here.
        if (auto amp = createMainAmp(board, callbacks)) {
            amps.add(std::move(amp));
        }
    }
    for (auto const& board : boards.preAmps()) {
        if (auto amp = createPreAmp(board, callbacks)) {
            amps.add(std::move(amp));
        }
    }
}

std::unique_ptr<IAmp> AmpCreator::createMainAmp(hw::MainAmpRef const& board, AmpCallbacks const& callbacks) const
{
    return moduleOf<AmpMainCde, AmpMainFg>(board, callbacks);
}

std::unique_ptr<IAmp> AmpCreator::createPreAmp(hw::PreAmpRef const& board, AmpCallbacks const& callbacks) const
{
    return moduleOf<AmpPreCde, AmpPreFg>(board, callbacks);
}

} // namespace businesslogic::vtx

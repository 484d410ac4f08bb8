/*
 * Wraps each driver board held as the variant's first alternative in a PabSpi and hands its
 * ownership to the collection.
 */
#include "unit/hw/PabCreator.h"

#include <memory>
#include <variant>

#include "unit/hw/PabSpi.h"
#include "unit/hw/Pabs.h"

namespace businesslogic::vtx {

void PabCreator::create(hw::IPabs& boards, Pabs& pabs, PabCallbacks const& callbacks) const
{
    for (auto const& board : boards.getPabs()) {
        if (board.index() == 0) {
            pabs.add(std::make_unique<PabSpi>(std::get<0>(board).get(), callbacks));
        }
    }
}

} // namespace businesslogic::vtx

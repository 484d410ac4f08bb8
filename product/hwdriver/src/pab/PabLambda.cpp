#include "pab/PabLambda.h"

#include <utility>

namespace businesslogic::vtx::hw {

PabLambda::PabLambda(const BusModule& address, tarvel::vop::vtx::enums::PabType type, Internals&& internals)
    : m_board(std::move(internals), type, address)
{
    init();
}

bool PabLambda::init()
{
    if (!isInitialized()) {
        return false;
    }
    // The drain switch goes first, and the relay is switched even when that
    // failed: off is the safe state of both.
    const bool drain = out().drainSwOn(false);
    const bool relay = out().relayOn(false);
    return drain && relay;
}

} // namespace businesslogic::vtx::hw

/*
 * Chooses the detector class by the alternative that the driver's variant holds, and builds
 * detectors over locally created proxies where there is no driver board.
 */
#include "unit/hw/PdCreator.h"

#include <variant>

#include "unit/hw/pds/PdCde.h"
#include "unit/hw/pds/PdFg.h"
#include "unit/hw/pds/PdReq.h"
#include "unit/hw/pds/PdReqHw.h"
#include "unit/hw/pds/Pds.h"

namespace businesslogic::vtx {

void PdCreator::create(hw::IPds& boards, Pds& pds, PdCallbacks const& callbacks) const
{
    for (auto const& board : boards.getPds()) {
        switch (board.index()) {
        case 0:
            pds.add(std::make_unique<PdCde>(std::get<0>(board).get(), callbacks));
            break;
        case 1:
            pds.add(std::make_unique<PdFg>(std::get<1>(board).get(), callbacks));
            break;
        // A board of another alternative gets no module and leaves no message.
        default:
            break;
        }
    }
}

std::unique_ptr<IPd> PdCreator::createReq(std::vector<std::unique_ptr<IPdReqHw>>& proxies, hw::BusModule address,
                                          tarvel::vop::vtx::enums::PdType type, PdCallbacks const& callbacks) const
{
    // The proxy is stored first so that it has an owner before the module refers to it. Later
    // growth of the vector moves the pointers, not the proxies.
    proxies.push_back(std::make_unique<PdReqHw>(type, address));
    return std::make_unique<PdReq>(*proxies.back(), callbacks);
}

} // namespace businesslogic::vtx

/*
 * Takes over the three parts and fixes type acbx at address 0/0.
 */
#include "acb/Acbx.h"

#include <utility>

namespace businesslogic::vtx::hw {

Acbx::Acbx(Internals&& internals)
    : m_board(std::move(internals), tarvel::vop::vtx::enums::AcbType::acbx, BusModule{0, 0})
{
}

} // namespace businesslogic::vtx::hw

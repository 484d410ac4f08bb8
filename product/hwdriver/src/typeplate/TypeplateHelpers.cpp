/*
 * Emits the one shared instantiation of assignVal that the header declares extern.
 */
#include "typeplate/TypeplateHelpers.h"

namespace businesslogic::vtx::hw {

template bool assignVal<std::uint64_t, std::uint32_t>(std::uint64_t&, std::uint32_t, std::uint32_t);

} // namespace businesslogic::vtx::hw

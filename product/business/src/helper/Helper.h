#pragma once

#include <unordered_map>

namespace businesslogic::vtx::helper {

/// The one element whose state differs from the others: when true states
/// outnumber false ones, the key of the first false entry (in the map's
/// iteration order), otherwise (more false, or a tie) that of the first true
/// one. -1 for an empty map or when all states are equal.
int interlockStates(std::unordered_map<unsigned, bool> const& states);

} // namespace businesslogic::vtx::helper

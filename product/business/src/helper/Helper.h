#pragma once

#include <unordered_map>

#include "TarvelVop/converter/vtx/structs/BusModule.h"
#include "businesslogic/vtx/hw/BusModule.h"

namespace businesslogic::vtx::helper {

/// The driver's address of an interface address: bus and module keep their
/// low 32 bits (the interface's are 64-bit; real ones are below 4).
hw::BusModule toHw(tarvel::vop::vtx::structs::BusModule const& address);

/// The interface's address of a driver address.
tarvel::vop::vtx::structs::BusModule toVop(hw::BusModule const& address);

/// The one element whose state differs from the others: when true states
/// outnumber false ones, the key of the first false entry (in the map's
/// iteration order), otherwise (more false, or a tie) that of the first true
/// one. -1 for an empty map or when all states are equal.
int interlockStates(std::unordered_map<unsigned, bool> const& states);

} // namespace businesslogic::vtx::helper

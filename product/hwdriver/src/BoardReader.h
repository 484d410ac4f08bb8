#pragma once

// Board discovery: which boards the MicroBlaze reports fitted, with their
// types. Runs once, on the thread that builds the driver, before any
// process-value route exists.

#include <array>
#include <cstddef>

#include "businesslogic/vtx/hw/IUBlaze.h"
#include "businesslogic/vtx/hw/PresentBoards.h"

namespace businesslogic::vtx::hw {

/// The hardware-state answer: 23 entries of a present byte (0: no board,
/// anything else: a board) and the board's hardware type code. Entry 0 is
/// the ACB, entries 1-2 the supplies of buses 0 and 1, entries 3-18 the
/// amplifier modules [bus][module], entries 19-22 the detectors
/// [bus][module].
using HwState = std::array<unsigned char, 46>;

inline constexpr std::size_t kHwStatePabOffset = 2;
inline constexpr std::size_t kHwStateAmpOffset = 6;
inline constexpr std::size_t kHwStatePdOffset = 38;

/// Sends "GETHWSTATE" (data type 3, empty request) through the link, with
/// its time-out and attempts, and returns the 46-byte state. All zero, with
/// an error log, when the command fails or its answer is shorter than 46
/// bytes. Blocks like any command of the link.
HwState readPresentHw(IUBlaze& ublaze);

/// The amplifier entries: presence and type (Amp::convertType) of every
/// slot; role and frequency range come with fullfillAmpsStruct.
void fillAmps(const HwState& state, PresentBoards& boards);
/// Adds role and frequency range of its type to every present amplifier.
void fullfillAmpsStruct(PresentBoards& boards);
/// The supply entries: presence and type (Pab::convertType) at module 0 of
/// buses 0 and 1; modules 1 and 2 stay not present.
void fillPabs(const HwState& state, PresentBoards& boards);
/// The detector entries: presence and type (Pd::convertType, which logs a
/// code it does not know) of [0][0], [0][1], [1][0], [1][1].
void fillPds(const HwState& state, PresentBoards& boards);

/// Reads the fitted boards through a link.
class IBoardReader
{
public:
    virtual ~IBoardReader() = default;

    /// Everything not present when the MicroBlaze cannot tell.
    virtual PresentBoards presentBoards(IUBlaze& ublaze) const = 0;
};

class BoardReader final : public IBoardReader
{
public:
    PresentBoards presentBoards(IUBlaze& ublaze) const override;
};

} // namespace businesslogic::vtx::hw

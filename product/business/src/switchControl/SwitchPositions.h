#pragma once

namespace businesslogic::vtx {

/// A position of an RF switch of the external switch unit. Pos0 to Pos6
/// index the drive patterns of the switch's type; Pos0 is the neutral
/// (release) position.
enum class SwitchPositions : unsigned
{
    Pos0 = 0,
    Pos1 = 1,
    Pos2 = 2,
    Pos3 = 3,
    Pos4 = 4,
    Pos5 = 5,
    Pos6 = 6,
    PosUnknown = 255, ///< no position recognised
};

} // namespace businesslogic::vtx

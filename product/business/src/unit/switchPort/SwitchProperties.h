#pragma once

#include <array>

#include "TarvelVop/converter/vtx/enums/SwitchType.h"

namespace businesslogic::vtx {

/// How an RF switch of one type is driven.
struct SwitchProperties
{
    /// The switch reports its position on the position inputs.
    bool readable;
    /// The switch moves on a pulse and keeps its position: the outputs are
    /// released after the pulse.
    bool impulsDriven;
    /// How long the outputs are held, in milliseconds.
    unsigned swTimeMs;
};

namespace switches {

/// One entry per defined switch type, indexed by the type minus 1.
inline constexpr std::array<SwitchProperties, 8> Properties{{
    {false, true, 10},  // SMA_Radiall
    {true, true, 15},   // N_Radiall
    {true, true, 100},  // Spinner_7div16
    {true, true, 200},  // Spinner_7div8
    {true, true, 120},  // Spinner_1_5div8
    {false, false, 10}, // SMA_Drum
    {false, false, 15}, // N_Drum
    {false, false, 1},  // N_Epx
}};

/// The entry of a defined type; std::out_of_range for "undefined" or a
/// value outside the enumeration.
SwitchProperties const& propertiesOf(tarvel::vop::vtx::enums::SwitchType type);

} // namespace switches

} // namespace businesslogic::vtx

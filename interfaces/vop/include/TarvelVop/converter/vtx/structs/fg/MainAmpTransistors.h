#pragma once

#include <array>

#include "TarvelVop/converter/vtx/structs/amp/Transistor.h"
#include "TarvelVop/converter/vtx/structs/fg/TransistorPre.h"

namespace tarvel::vop::vtx::structs::fg {

/// The transistors of an FG main-amplifier board.
struct MainAmpTransistors
{
    std::array<amp::Transistor, 6> pas{};
    TransistorPre pre{};
    amp::Transistor drv{};

    bool operator==(const MainAmpTransistors&) const = default;
};

} // namespace tarvel::vop::vtx::structs::fg

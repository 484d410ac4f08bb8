/*
 * Combines eleven transistors in one value: eight in pas, the single preDrv and two in drvs.
 */
#pragma once

#include <array>

#include "TarvelVop/converter/vtx/structs/cde/TransistorDrv.h"
#include "TarvelVop/converter/vtx/structs/cde/TransistorPa.h"
#include "TarvelVop/converter/vtx/structs/cde/TransistorPreDrv.h"

namespace tarvel::vop::vtx::structs::cde {

/// The transistors of a CDE main-amplifier board.
struct MainAmpTransistors
{
    // The size is fixed by the type, so valid indices are 0 to 7.
    std::array<TransistorPa, 8> pas{};
    TransistorPreDrv preDrv{};
    std::array<TransistorDrv, 2> drvs{};

    bool operator==(const MainAmpTransistors&) const = default;
};

} // namespace tarvel::vop::vtx::structs::cde

#pragma once

#include <array>
#include <unordered_map>

#include "TarvelVop/converter/vtx/enums/limits/Currents.h"
#include "TarvelVop/converter/vtx/enums/limits/Temps.h"
#include "TarvelVop/converter/vtx/structs/limits/CurrentWithType.h"
#include "TarvelVop/converter/vtx/structs/limits/Limits.h"
#include "TarvelVop/converter/vtx/structs/limits/TempWithType.h"

namespace businesslogic::vtx {

/// The default limits shared by all units (one constant table of currents
/// and one of temperatures, by type) and the default blocks built from them:
/// a CDE or DE unit without a readable block 0 gets cde(), an F or FG unit
/// fg(). Stateless; any thread.
class LimitsDefaults
{
public:
    using Block = tarvel::vop::vtx::structs::limits::Limits;
    using Currents = tarvel::vop::vtx::enums::limits::Currents;
    using Temps = tarvel::vop::vtx::enums::limits::Temps;

    LimitsDefaults() = delete;

    /// Range CDE: the six CDE currents and cdeMainMax, cdePreMax at the CDE
    /// positions; every other entry {0, notUsed}.
    static Block cde();
    /// Range FG: the ten FG currents and five FG temperatures at the FG
    /// positions; every other entry {0, notUsed}.
    static Block fg();

    /// The entries of a block's currents: each position of `slots` with its
    /// type's default, every other one {0, notUsed}.
    static std::array<tarvel::vop::vtx::structs::limits::CurrentWithType, 16>
    fillCurrents(std::unordered_map<unsigned, Currents> const& slots);
    /// The entry of `type` with its default. std::out_of_range for notUsed
    /// and values outside the enumeration.
    static tarvel::vop::vtx::structs::limits::TempWithType fillTempMax(Temps type);
};

} // namespace businesslogic::vtx

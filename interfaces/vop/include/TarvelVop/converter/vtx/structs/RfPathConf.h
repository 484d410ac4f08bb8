/*
 * Gathers the settings of one RF path: its limits and frequency range, and lists of the modules
 * and switch positions it uses. Everything is held by value, so a copy is independent of its
 * source.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "TarvelVop/converter/vtx/structs/FreqRange.h"
#include "TarvelVop/converter/vtx/structs/PathConfigAmp.h"
#include "TarvelVop/converter/vtx/structs/PathConfigPab.h"
#include "TarvelVop/converter/vtx/structs/PathConfigPd.h"
#include "TarvelVop/converter/vtx/structs/SwitchControlSwitchConfig.h"
#include "TarvelVop/converter/vtx/structs/SwitchPortSwitchConfig.h"

namespace tarvel::vop::vtx::structs {

/// The complete stored configuration of one RF path.
struct RfPathConf
{
    std::string name;
    double gainMin{};
    double gainMax{};
    std::uint64_t nomPowerWatt{};
    std::uint64_t nomPowerWattWithHighPower{};
    FreqRange freqRange{};
    std::vector<PathConfigPd> pds;
    std::vector<PathConfigAmp> amps;
    std::vector<PathConfigPab> pabs;
    std::vector<SwitchControlSwitchConfig> switchCtrl;
    std::vector<SwitchPortSwitchConfig> switchPort;

    // Vectors compare element by element, so the same modules in another order make two
    // configurations unequal.
    bool operator==(const RfPathConf&) const = default;
};

} // namespace tarvel::vop::vtx::structs

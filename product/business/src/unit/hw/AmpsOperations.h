#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "TarvelVop/converter/vtx/structs/RfOnMainAmpsAmpConfig.h"

namespace businesslogic::vtx {

class IUnit;

/// Operations over the unit's old-generation main amplifiers for the RF
/// sequence and the unit. Holds nothing but the unit; built on demand by
/// its users, on their thread.
class AmpsOperations
{
public:
    /// A task that writes one potentiometer and answers the command's
    /// result, with its parameter text (the amplifier's address).
    using Task = std::pair<std::function<bool()>, std::string>;

    /// `unit` must outlive this object.
    explicit AmpsOperations(IUnit& unit);

    /// One task per configuration whose address holds a main amplifier of
    /// the old-generation collection, in list order: it writes the gate-
    /// current potentiometer, 1023 while the unit is mute ready, else the
    /// configuration's value (entry 1). Amplifier and value are fixed now;
    /// a task must not run after its address was created again. A missing
    /// amplifier is logged by the collection and skipped.
    std::vector<Task> GetFuncsPotiGate(std::vector<tarvel::vop::vtx::structs::RfOnMainAmpsAmpConfig> const& configs) const;

private:
    IUnit& m_unit;
};

} // namespace businesslogic::vtx

#pragma once

#include <optional>
#include <string>

#include "TarvelVop/converter/vtx/enums/TypeUnit.h"
#include "TarvelVop/converter/vtx/structs/limits/CurrentWithType.h"
#include "TarvelVop/converter/vtx/structs/limits/Limits.h"
#include "TarvelVop/converter/vtx/structs/limits/TempWithType.h"
#include "tarvel/system/Signals.h"
#include "unit/limits/ILimitsGet.h"

namespace businesslogic::vtx {

/// The unit's two limit blocks, mirrors of the ACB EEPROM's limit blocks 0
/// (user block 12100) and 1 (12101): read, set in memory, observed and
/// stored. A limit is addressed by its type, never by its position.
class ILimits : public ILimitsGet
{
public:
    using Block = tarvel::vop::vtx::structs::limits::Limits;
    /// A block: empty until read or defaulted; signals only changes.
    using BlockValue =
        tarvel::system::signals::Value<std::optional<Block>, tarvel::system::signals::AssignOnlyOnChange<2>>;

    /// Sets the entry of the limit's type, in block 0 when both blocks hold
    /// it, in memory only. Empty on success, else the reason; nothing
    /// changed then.
    virtual std::string currSet(tarvel::vop::vtx::structs::limits::CurrentWithType const& limit) = 0;
    virtual std::string tempSet(tarvel::vop::vtx::structs::limits::TempWithType const& limit) = 0;
    /// Block `n` (0 or 1); std::out_of_range for any other n. The reference
    /// lives as long as this object.
    virtual BlockValue const& block(unsigned n) const = 0;
    /// Writes the blocks that hold a value to the EEPROM and commits them;
    /// true when all went well.
    virtual bool store() = 0;
    /// Takes the unit type and reads both blocks (block 0 falls back to the
    /// family's defaults).
    virtual void init(tarvel::vop::vtx::enums::TypeUnit type) = 0;
};

} // namespace businesslogic::vtx

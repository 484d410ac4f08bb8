#pragma once

#include <string>

#include "businesslogic/vtx/hw/BusModule.h"
#include "lgb/code/Code.h"

namespace businesslogic::vtx {

class IUnit;

/// Checks that the boards the unit's hardware model found are exactly the
/// boards of the unit's type: one logbook entry per finding (detectors,
/// then amplifiers, then supplies), the result as the unit's
/// hwConfigValid, and the unit's error when they differ. Built for one
/// call on the caller's thread; the unit must outlive it.
class ConfigUnit
{
public:
    explicit ConfigUnit(IUnit& unit) : m_unit(unit) {}

    /// Runs the three checks, each to its end. Exceptions of the tables
    /// and of the unit pass to the caller.
    void check();

private:
    IUnit& m_unit;
};

/// One finding of the check as the unit's logbook entry: `code` with the
/// slot and the text "<word><bus>.<module> <text> unit <type>" ("amps1.0
/// missed for unit VTA930FG50").
void lgbWrite(IUnit& unit, lgb::code::Code const& code, hw::BusModule const& slot, char const* word,
              std::string const& text);

} // namespace businesslogic::vtx

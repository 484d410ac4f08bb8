#pragma once

#include <functional>

#include "lgb/Entry.h"

namespace businesslogic::vtx {

/// The three ways the bias-current calibration reaches its unit; empty
/// after construction, filled by the unit's Init before any calibration
/// runs, then only read.
struct UnitBiasCurrCalCallbacks
{
    /// The RF inhibit of the unit's ACB outputs.
    std::function<void(bool)> rfInhibit;
    /// The unit's interlock-aware logbook write.
    std::function<void(lgb::Entry const&)> logbookWrite;
    /// Puts the unit into its error state.
    std::function<void()> errorState;
};

} // namespace businesslogic::vtx

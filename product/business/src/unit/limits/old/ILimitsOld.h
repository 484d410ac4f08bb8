#pragma once

namespace businesslogic::vtx {

/// The named current and temperature limits of the old module generation
/// and the owner of their periodic check. The unit owns the one instance;
/// the ACB inputs report an opened interlock through it and the system-unit
/// settings the activation of the temperature-and-current check. Both
/// calls do nothing before the business object has initialised it.
///
/// Threads: any; the implementation forwards to the checker, whose flags
/// are atomic.
class ILimitsOld
{
public:
    virtual ~ILimitsOld() = default;

    /// The temperature-and-current check was switched on: the check's
    /// counters start anew.
    virtual void ChangedToCheckActive() const = 0;
    /// An interlock of the unit opened: nothing reaches the logbooks and the
    /// unit error is not set until the next RF on.
    virtual void SetInterlockOpen() const = 0;
};

} // namespace businesslogic::vtx

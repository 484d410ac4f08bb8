#pragma once

namespace businesslogic::vtx {

class ILimitsGet;

/// A check of the unit's measured values against the unit's limits; the
/// periodic limit check runs it and sets the unit's error on false. Called
/// from one thread at a time: the limit check's, and reset from the RF
/// sequence after a successful RF on.
class ILimitsChecker
{
public:
    virtual ~ILimitsChecker() = default;

    /// One run of every check; true when all passed. `unmuteCompleted`
    /// (the last unmute has completed) enables the lower current limits.
    virtual bool operator()(bool unmuteCompleted, ILimitsGet const& limits) = 0;
    /// Re-arms every check's repetition counting.
    virtual void reset() = 0;
};

} // namespace businesslogic::vtx

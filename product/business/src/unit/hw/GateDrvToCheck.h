#pragma once

namespace businesslogic::vtx {

namespace helper {
class CheckRepetition;
}

/// The two repetition counters of the driver gate-current check of an FG
/// main amplifier, lower limit first: reset() re-arms both. The counters
/// belong to the check rows and must outlive this object; a null one is
/// left out. Not thread-safe, as the counters.
class GateDrvToCheck
{
public:
    GateDrvToCheck(helper::CheckRepetition* lower, helper::CheckRepetition* upper);

    void reset();

    helper::CheckRepetition* lower() const { return m_lower; }
    helper::CheckRepetition* upper() const { return m_upper; }

private:
    helper::CheckRepetition* m_lower;
    helper::CheckRepetition* m_upper;
};

} // namespace businesslogic::vtx

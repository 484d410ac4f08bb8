#pragma once

#include <vector>

#include "unit/limits/ILimitsCheckerAmps.h"

namespace businesslogic::vtx {

class IAmp;
class IAmps;

/// Runs the supervision of every new-generation amplifier module: for each
/// main amplifier, then each preamplifier (each group in slot order), its
/// temperatures, voltages, currents and fault lines, in this order. Judges
/// nothing itself and keeps no state: the modules count their failures and
/// write their entries, and the list is built anew at every run, so the
/// collection's present modules are checked. No lock of its own; exceptions
/// of a module pass. The collection must outlive the checker.
class LimitsCheckerAmps : public ILimitsCheckerAmps
{
public:
    explicit LimitsCheckerAmps(IAmps& amps);

    /// Every check runs, also after one failed; true when all passed (and
    /// for no modules). Logged under "amps measured".
    bool operator()(bool unmuteCompleted, ILimitsGet const& limits) override;
    /// Resets every module, mains first.
    void reset() override;

    /// The modules to check: the main amplifiers, then the preamplifiers.
    std::vector<IAmp*> amps() const;

private:
    IAmps& m_amps;
};

} // namespace businesslogic::vtx

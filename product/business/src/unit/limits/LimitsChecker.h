#pragma once

#include <memory>

#include "unit/limits/ILimitsChecker.h"

namespace businesslogic::vtx {

class IUnitHw;
class LimitsCheckerAmps;

/// The unit's limit checker of the new module generation: the check of its
/// amplifier modules (LimitsCheckerAmps), which it owns. Threads and
/// exceptions as LimitsCheckerAmps. The unit hardware's amplifier
/// collection must outlive the checker.
class LimitsChecker : public ILimitsChecker
{
public:
    /// Checks the amplifier collection of `hw`.
    explicit LimitsChecker(IUnitHw& hw);
    ~LimitsChecker() override;

    LimitsChecker(LimitsChecker const&) = delete;
    LimitsChecker& operator=(LimitsChecker const&) = delete;

    bool operator()(bool unmuteCompleted, ILimitsGet const& limits) override;
    void reset() override;

    LimitsCheckerAmps& amps() const { return *m_amps; }

private:
    std::unique_ptr<LimitsCheckerAmps> m_amps;
};

} // namespace businesslogic::vtx

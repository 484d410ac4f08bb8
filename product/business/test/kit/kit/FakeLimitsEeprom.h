#pragma once

// The ACB EEPROM's two limit blocks for the limits tables: stored blocks
// as the tests set them (valid, invalid or of any range), setters that
// record their calls into a held copy per block, and a commit that makes
// the held copy the stored block, so a new reader reads it back. Each setter
// and the commit can be made to answer false.

#include <array>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "businesslogic/vtx/hw/config/IConfigEeprom.h"

namespace businesslogic::vtx::test {

/// Any thread. The references that limitsConf and limitsConfSet hand out
/// live as long as the fake; a reader must not read while setStored runs.
class FakeLimitsEeprom : public hw::ILimitsEeprom
{
public:
    FakeLimitsEeprom();
    FakeLimitsEeprom(FakeLimitsEeprom const&) = delete;
    FakeLimitsEeprom& operator=(FakeLimitsEeprom const&) = delete;

    /// A valid stored block of `range` with these values.
    static hw::Limits block(tarvel::vop::vtx::enums::FreqRange range, std::array<unsigned, 16> const& currents,
                            std::optional<std::array<unsigned, 8>> const& temps);

    /// What limitsConf(n) answers from now on (invalid at start); the held
    /// copy starts from it too.
    void setStored(unsigned n, hw::Limits const& stored);
    /// The setter of block n named "setCurrents", "setTempsMax",
    /// "setFreqRange" or "write" answers false from now on (still recorded).
    void fail(unsigned n, std::string const& setter);

    /// "setCurrents(0)", "setTempsMax(0)", "setFreqRange(0,CDE)", "write(1)",
    /// oldest first.
    std::vector<std::string> calls() const;
    /// Block n as the setters left it.
    hw::Limits held(unsigned n) const;

    hw::Limits const& limitsConf(unsigned block) const override;
    hw::LimitsSet const& limitsConfSet(unsigned block) const override;

private:
    bool _record(unsigned n, std::string const& setter, std::string const& call);

    mutable std::mutex m_mutex; // guards everything below but the setters
    std::array<hw::Limits, 2> m_stored;
    std::array<hw::Limits, 2> m_held;
    std::set<std::pair<unsigned, std::string>> m_failing;
    std::vector<std::string> m_calls;
    std::array<hw::LimitsSet, 2> m_sets;
};

} // namespace businesslogic::vtx::test

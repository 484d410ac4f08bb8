/*
 * Applies one slot comparison to amplifiers, detectors and supplies, which differ only in their
 * rows, module count, logbook code and word. checkBuses hands each bus to checkModules and adds
 * code and word to what it finds before calling the logbook function.
 */
#include "config/ConfigChecker.h"

#include "lgb/code/Codes.h"

namespace businesslogic::vtx {

namespace {

template <typename Rows, typename Type>
bool checkBuses(Rows const& rows, std::size_t modules, std::multimap<hw::BusModule, Type> const& configured,
                ConfigChecker::LgbFunction const& lgb, lgb::code::Code const& code, char const* word)
{
    const std::function<void(hw::BusModule const&, std::string const&)> finding =
        [&](hw::BusModule const& slot, std::string const& text) { lgb(code, slot, word, text); };
    bool ok = true;
    for (unsigned bus = 0; bus < rows.size(); ++bus) {
        const std::span whole(rows[bus]);
        // Every bus to its end, also after a finding.
        ok = checkModules(whole.first(modules), configured, finding, bus) && ok;
    }
    return ok;
}

} // namespace

ConfigChecker::ConfigChecker(hw::PresentBoards const& present, LgbFunction lgb)
    : m_present(present), m_lgb(std::move(lgb))
{
}

bool ConfigChecker::checkHwAmps(AmpsConfig const& configured) const
{
    return checkBuses(m_present.amps, m_present.amps[0].size(), configured, m_lgb, lgb::code::E67(), "amps");
}

bool ConfigChecker::checkHwPds(PdsConfig const& configured) const
{
    return checkBuses(m_present.pds, m_present.pds[0].size(), configured, m_lgb, lgb::code::E68(), "pds");
}

bool ConfigChecker::checkHwPabs(PabsConfig const& configured) const
{
    // The module count is fixed at 1 instead of the row's size, which limits the comparison to
    // module 0.
    return checkBuses(m_present.pabs, 1, configured, m_lgb, lgb::code::E131(), "pabs");
}

} // namespace businesslogic::vtx

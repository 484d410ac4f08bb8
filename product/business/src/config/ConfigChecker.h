#pragma once

#include <functional>
#include <map>
#include <ranges>
#include <span>
#include <string>
#include <string_view>

#include "TarvelVop/detail/Enumeration.h"
#include "businesslogic/vtx/hw/PresentBoards.h"
#include "config/Config.h"
#include "lgb/code/Code.h"

namespace businesslogic::vtx {

/// Compares, slot by slot, the boards found in a unit with the boards its
/// type must carry. Each slot where they disagree is one finding, handed
/// to the logbook function with its code, slot, table word ("amps", "pds",
/// "pabs") and text; each check answers whether its boards agreed
/// everywhere. Built for one run on the caller's thread.
class ConfigChecker
{
public:
    using LgbFunction =
        std::function<void(lgb::code::Code const&, hw::BusModule const&, char const*, std::string const&)>;

    /// `present` must outlive the checker. An empty function throws
    /// std::bad_function_call at the first finding.
    ConfigChecker(hw::PresentBoards const& present, LgbFunction lgb);

    /// Buses 0-3, modules 0-3; findings E67.
    bool checkHwAmps(AmpsConfig const& configured) const;
    /// Buses 0-1, modules 0-1; findings E68.
    bool checkHwPds(PdsConfig const& configured) const;
    /// Buses 0-1, module 0 only: discovery reports no supply at another
    /// module, so a slot configured there is neither missed nor checked.
    /// Findings E131.
    bool checkHwPabs(PabsConfig const& configured) const;

private:
    hw::PresentBoards const& m_present;
    LgbFunction m_lgb;
};

/// True when `type` is one of the `configured` alternatives of one slot;
/// `listed` gets the names walked up to it (all of them when none
/// matched), separated by single blanks.
template <typename Type, typename Range>
bool isCorrectType(Type type, Range const& configured, std::string& listed)
{
    listed.clear();
    bool found = false;
    for (const auto& entry : configured) {
        listed += std::string(tarvel::vop::detail::enumText(entry.second).value_or(std::string_view{})) + " ";
        if (entry.second == type) {
            found = true;
            break;
        }
    }
    while (!listed.empty() && listed.back() == ' ') {
        listed.pop_back();
    }
    return found;
}

/// Checks the present entries of bus `bus` (module m at position m)
/// against `configured`; calls `finding` with the slot and text for each
/// disagreement and answers whether there was none.
template <typename Entry, typename Type>
bool checkModules(std::span<Entry const> present, std::multimap<hw::BusModule, Type> const& configured,
                  std::function<void(hw::BusModule const&, std::string const&)> const& finding, unsigned bus)
{
    bool ok = true;
    for (unsigned module = 0; module < present.size(); ++module) {
        const Entry& entry = present[module];
        const hw::BusModule slot{bus, module};
        const auto [first, last] = configured.equal_range(slot);
        const bool isConfigured = first != last;
        std::string text = entry.present ? "does not belong to" : "missed for";
        if (!isConfigured && !entry.present) {
            continue;
        }
        if (isConfigured && entry.present) {
            std::string listed;
            if (isCorrectType(entry.type, std::ranges::subrange(first, last), listed)) {
                continue;
            }
            text = "'" + std::string(tarvel::vop::detail::enumText(entry.type).value_or(std::string_view{})) +
                   "' does not match configured type '" + listed + "' for";
        }
        finding(slot, text);
        ok = false;
    }
    return ok;
}

} // namespace businesslogic::vtx

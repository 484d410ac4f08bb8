/*
 * Turns optional state values into log text and attaches the logging slots to an element's record.
 */
#include "StatesLog.h"

#include <utility>

#include "BusinessLog.h"
#include "TarvelVop/detail/Enumeration.h"

namespace businesslogic::vtx::states {

namespace {

constexpr const char* emptyText = "empty_optional_value";

} // namespace

std::string stateText(std::optional<tarvel::vop::common::Tristate> const& state)
{
    if (!state) {
        return emptyText;
    }
    // A value without a text gives an empty string, which keeps it distinct from an empty
    // optional.
    return std::string(tarvel::vop::detail::enumText(*state).value_or(std::string_view{}));
}

std::string flagText(std::optional<bool> const& flag)
{
    if (!flag) {
        return emptyText;
    }
    return *flag ? "true" : "false";
}

void connectChangeLogs(std::string const& name, StatesSignals& states, tarvel::system::ConnectionGuard& guard,
                       std::function<void()> afterHwConfigValid)
{
    // The name is captured by reference. Both callers pass their `m_name`, declared before the
    // guard and so destroyed after the connections.
    guard.addConnection(states.sumState.connect([&name](std::optional<tarvel::vop::common::Tristate> const& state) {
        KX_BL_LOG(info, name << ": 'sumState' changed to '" << stateText(state) << "'");
    }));
    guard.addConnection(states.hwConfigValid.connect(
        [&name, after = std::move(afterHwConfigValid)](std::optional<bool> const& valid) {
            KX_BL_LOG(info, name << ": 'hwConfigValid' changed to '" << flagText(valid) << "'");
            // StatesCommonReq passes an empty function, and calling one would throw
            // std::bad_function_call. The call comes after the log line, so the cause is logged
            // before the recomputation's own lines.
            if (after) {
                after();
            }
        }));
}

} // namespace businesslogic::vtx::states

#pragma once

// What StatesCommon and StatesCommonReq share: the texts of state values in
// their log lines and the two slots that log an element's own changes.

#include <functional>
#include <optional>
#include <string>

#include "StatesSignals.h"
#include "tarvel/system/ConnectionGuard.h"

namespace businesslogic::vtx::states {

/// "okay", "warning", "fault"; "empty_optional_value" for an empty value.
std::string stateText(std::optional<tarvel::vop::common::Tristate> const& state);
/// "true", "false"; "empty_optional_value" for an empty value.
std::string flagText(std::optional<bool> const& flag);

/// Connects the info lines "<name>: 'sumState' changed to '...'" and
/// "<name>: 'hwConfigValid' changed to '...'" to the record's values, the
/// second followed by `afterHwConfigValid` when that is set. `name` must
/// live as long as the connections, which `guard` keeps.
void connectChangeLogs(std::string const& name, StatesSignals& states, tarvel::system::ConnectionGuard& guard,
                       std::function<void()> afterHwConfigValid);

} // namespace businesslogic::vtx::states

#pragma once

// Texts of the unit's values for log lines. Stateless; any thread.

#include <string>

#include "TarvelVop/converter/common/Tristate.h"
#include "TarvelVop/converter/vtx/enums/LocalRemote.h"
#include "TarvelVop/converter/vtx/enums/StateMuteReady.h"

namespace businesslogic::vtx {

/// 23 characters '-': the stored name of type that stands for "not set"
/// (a name of type has at most 23 characters).
std::string Twenty3Hyphens();

/// "off", "requested", "on"; "" for a value outside the enumeration.
std::string StateMuteReadyStr(tarvel::vop::vtx::enums::StateMuteReady state);
/// "local", "localLockout", "remote"; "" otherwise.
std::string LocalRemoteStr(tarvel::vop::vtx::enums::LocalRemote local);
/// "okay", "warning", "fault"; "" otherwise.
std::string StateStr(tarvel::vop::common::Tristate state);

} // namespace businesslogic::vtx

#pragma once

#include <string>

#include "StatesCommon.h"
#include "StatesCommonReq.h"

namespace businesslogic::vtx {

/// The summary states of the unit of this process. A unit has no children:
/// its summary follows only its own values (see StatesCommon).
class UnitStates : public StatesCommon
{
public:
    /// `id` is the unit's identity text; the log lines name "<id>.states".
    /// `states` must outlive this object.
    UnitStates(std::string const& id, StatesSignals& states) : StatesCommon(id, states) {}

    /// Starts the summary over no children, computing it from the unit's
    /// own values. The unit calls it from its Init.
    void Init() { InitForChildren({}); }
};

/// The states of a unit in another process: assigned from outside, only
/// logged here.
class UnitStatesReq : public StatesCommonReq
{
public:
    UnitStatesReq(std::string const& id, StatesSignals& states) : StatesCommonReq(id, states) {}
};

} // namespace businesslogic::vtx

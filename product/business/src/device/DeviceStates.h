#pragma once

#include <string>

#include "StatesCommon.h"
#include "StatesCommonReq.h"
#include "device/DeviceUnits.h"

namespace businesslogic::vtx {

/// The summary states of a device this process manages, over its units:
/// okay only while its own configuration is valid and every unit's summary
/// state is okay (see StatesCommon).
class DeviceStates : public StatesCommon
{
public:
    /// `id` is the device's identity text; the log lines name
    /// "<id>.states".
    DeviceStates(std::string const& id, StatesSignals& states) : StatesCommon(id, states) {}

    /// Connects to every unit's states (the records must outlive this
    /// object) and recomputes. Once, when the units exist.
    void InitWithUnits(DeviceUnits const& units);
};

/// The states of a device in another process: assigned from outside, only
/// logged here.
class DeviceStatesReq : public StatesCommonReq
{
public:
    DeviceStatesReq(std::string const& id, StatesSignals& states) : StatesCommonReq(id, states) {}
};

} // namespace businesslogic::vtx

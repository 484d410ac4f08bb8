#pragma once

#include <string>
#include <vector>

#include "StatesCommon.h"

namespace businesslogic::vtx {

class DeviceMasterBase;

/// The system's summary states over its device masters: okay only while its
/// own configuration is valid and every device's summary state is okay (see
/// StatesCommon). Log lines name "<element>.states".
class SystemStates : public StatesCommon
{
public:
    /// `states` must outlive this object.
    SystemStates(std::string const& element, StatesSignals& states) : StatesCommon(element, states) {}

    /// Once: the devices listed become the children (a null entry is skipped
    /// with a warning; of two with one index the later counts). Their
    /// records must outlive this object; devices added later do not count.
    void InitWithDevices(std::vector<DeviceMasterBase*> const& devices);
};

} // namespace businesslogic::vtx

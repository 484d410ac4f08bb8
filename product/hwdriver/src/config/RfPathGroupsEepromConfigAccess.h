#pragma once

#include "businesslogic/vtx/hw/config/RfPathGroups.h"
#include "config/EepromConfigAccess.h"

namespace businesslogic::vtx::hw {

/// The RF path groups of the device, block 12004. A failed read replaces
/// group 0 with the default group and sets the lead byte to 1; the other
/// groups stay.
class RfPathGroupsEepromConfigAccess : public EepromConfigAccess<RfPathGroups, RfPathGroupsSet>
{
public:
    explicit RfPathGroupsEepromConfigAccess(kxeepromdata2::IEepromInterpreter& interpreter);

    bool readConf() override;
    void connectSetter(const std::atomic<bool>& typeplateRead) override;
    bool writeConf() override;
};

} // namespace businesslogic::vtx::hw

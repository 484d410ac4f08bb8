#pragma once

#include "businesslogic/vtx/hw/config/RfPaths.h"
#include "config/EepromConfigAccess.h"

namespace businesslogic::vtx::hw {

/// The RF paths of the device, block 12005. A failed read gives path 0 the
/// default configuration and the others default-constructed ones; a path
/// whose stored range code is unknown reads with the range undefined and
/// makes the read false, the other paths and fields as stored.
class RfPathsEepromConfigAccess : public EepromConfigAccess<RfPaths, RfPathsSet>
{
public:
    explicit RfPathsEepromConfigAccess(kxeepromdata2::IEepromInterpreter& interpreter);

    bool readConf() override;
    void connectSetter(const std::atomic<bool>& typeplateRead) override;
    bool writeConf() override;
};

} // namespace businesslogic::vtx::hw

#pragma once

#include "businesslogic/vtx/hw/config/UnitConfig.h"
#include "config/EepromConfigAccess.h"

namespace businesslogic::vtx::hw {

/// The unit's type and type name, block 12002. An unreadable block (missing,
/// too short, a type code above 44) reads as 23 hyphens and "undefined".
class UnitEepromConfigAccess : public EepromConfigAccess<UnitConfig, UnitConfigSet>
{
public:
    explicit UnitEepromConfigAccess(kxeepromdata2::IEepromInterpreter& interpreter);

    bool readConf() override;
    void connectSetter(const std::atomic<bool>& typeplateRead) override;
    bool writeConf() override;
};

/// The device's product type and type name, block 12003. An unreadable
/// block (missing, too short, a product code above 1) reads as 11 hyphens,
/// the product type unchanged.
class DeviceMasterEepromConfigAccess : public EepromConfigAccess<DeviceMasterConf, DeviceMasterConfSet>
{
public:
    explicit DeviceMasterEepromConfigAccess(kxeepromdata2::IEepromInterpreter& interpreter);

    bool readConf() override;
    void connectSetter(const std::atomic<bool>& typeplateRead) override;
    bool writeConf() override;
};

} // namespace businesslogic::vtx::hw

#pragma once

// The unit's configuration blocks in the ACB EEPROM, as the business logic
// and the business process see them. Each gives its conf (the values read,
// observable where they are values) and its setters; the references live as
// long as the object.

#include "businesslogic/vtx/hw/config/Limits.h"
#include "businesslogic/vtx/hw/config/RfPathGroups.h"
#include "businesslogic/vtx/hw/config/RfPaths.h"
#include "businesslogic/vtx/hw/config/UnitConfig.h"

namespace businesslogic::vtx::hw {

class IUnitEeprom
{
public:
    virtual ~IUnitEeprom() = default;
    virtual const UnitConfig& unitConf() const = 0;
    virtual const UnitConfigSet& unitConfSet() const = 0;
};

class IDeviceEeprom
{
public:
    virtual ~IDeviceEeprom() = default;
    virtual const DeviceMasterConf& devMasterConf() const = 0;
    virtual const DeviceMasterConfSet& devMasterConfSet() const = 0;
};

class IRfPathGroupsEeprom
{
public:
    virtual ~IRfPathGroupsEeprom() = default;
    virtual const RfPathGroups& rfPathGroupsConf() const = 0;
    virtual const RfPathGroupsSet& rfPathGroupsConfSet() const = 0;
};

class IRfPathsEeprom
{
public:
    virtual ~IRfPathsEeprom() = default;
    virtual const RfPaths& rfPathsConf() const = 0;
    virtual const RfPathsSet& rfPathsConfSet() const = 0;
};

/// Two limits blocks, numbered 0 (block 12100) and 1 (block 12101).
class ILimitsEeprom
{
public:
    virtual ~ILimitsEeprom() = default;
    /// Throws std::out_of_range "invalid block number n" for n above 1.
    virtual const Limits& limitsConf(unsigned block) const = 0;
    virtual const LimitsSet& limitsConfSet(unsigned block) const = 0;
};

} // namespace businesslogic::vtx::hw

#pragma once

#include "businesslogic/vtx/hw/config/IConfigEeprom.h"
#include "businesslogic/vtx/hw/typeplate/ITypePlate.h"

namespace businesslogic::vtx::hw {

/// The ACB's typeplate: the board's own identity and the unit's
/// configuration blocks held in the ACB EEPROM.
///
/// The configuration accessors throw std::logic_error naming the accessor
/// when the ACB EEPROM typeplate was not found (isInitialized() false):
/// callers check isInitialized() first.
class ITypePlateAcb : public ITypePlate,
                      public IUnitEeprom,
                      public IDeviceEeprom,
                      public IRfPathGroupsEeprom,
                      public IRfPathsEeprom,
                      public ILimitsEeprom
{
};

} // namespace businesslogic::vtx::hw

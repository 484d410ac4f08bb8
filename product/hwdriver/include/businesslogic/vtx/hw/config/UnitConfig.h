#pragma once

#include <functional>
#include <string>

#include "TarvelVop/converter/vtx/enums/TypeProduct.h"
#include "TarvelVop/converter/vtx/enums/TypeUnit.h"
#include "tarvel/system/Signals.h"

namespace businesslogic::vtx::hw {

/// What the unit is (ACB EEPROM block 12002). Every member emits on every
/// assignment.
struct UnitConfig
{
    /// Byte 0 of the stored block, written back as read; no setter touches it.
    tarvel::system::signals::Value<unsigned, tarvel::system::signals::AssignAlways> leadByte;
    tarvel::system::signals::Value<tarvel::vop::vtx::enums::TypeUnit, tarvel::system::signals::AssignAlways> type;
    /// At most 23 characters are stored.
    tarvel::system::signals::Value<std::string, tarvel::system::signals::AssignAlways> nameOfType;
};

/// Setters of UnitConfig. Each gives true when the value was taken: they
/// refuse (false, a log message, nothing changed) until the ACB typeplate
/// was read once, and refuse values the block cannot hold.
struct UnitConfigSet
{
    /// Stores the whole block; false when the EEPROM write failed.
    std::function<bool()> write;
    std::function<bool(tarvel::vop::vtx::enums::TypeUnit)> setType;
    /// Refuses names longer than 23 characters.
    std::function<bool(const std::string&)> setNameOfType;
};

/// What the device is (ACB EEPROM block 12003). Every member emits on every
/// assignment.
struct DeviceMasterConf
{
    /// Byte 0 of the stored block, written back as read; no setter touches it.
    tarvel::system::signals::Value<unsigned, tarvel::system::signals::AssignAlways> leadByte;
    tarvel::system::signals::Value<tarvel::vop::vtx::enums::TypeProduct, tarvel::system::signals::AssignAlways>
        productType;
    /// At most 11 characters are stored.
    tarvel::system::signals::Value<std::string, tarvel::system::signals::AssignAlways> nameOfType;
};

/// Setters of DeviceMasterConf, gated and checked as UnitConfigSet's.
struct DeviceMasterConfSet
{
    /// Refuses VTA410 and VTA520, which the block has no code for.
    std::function<bool(tarvel::vop::vtx::enums::TypeProduct)> setProductType;
    /// Refuses names longer than 11 characters.
    std::function<bool(const std::string&)> setNameOfType;
    /// Stores the whole block; false when the EEPROM write failed or the
    /// product type has no stored code.
    std::function<bool()> write;
};

} // namespace businesslogic::vtx::hw

#pragma once

#include <memory>

#include "switchControl/ISwitchControlSwitchDriver.h"

namespace businesslogic::vtx {

class SwitchControlDriver;

/// Makes the switch drivers of a unit driver; tests hand in their own.
class ISwitchControlSwitchDriverFactory
{
public:
    virtual ~ISwitchControlSwitchDriverFactory() = default;

    /// A switch driver for switch `switchNo` of `driver`'s unit; it keeps a
    /// reference to `driver`, which must outlive it.
    virtual std::shared_ptr<ISwitchControlSwitchDriver> DriverCreate(
        SwitchControlDriver& driver, unsigned switchNo, tarvel::vop::vtx::enums::SwitchType type,
        tarvel::vop::vtx::enums::SwitchUse use) const = 0;
};

} // namespace businesslogic::vtx

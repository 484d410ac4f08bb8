#pragma once

#include "switchControl/ISwitchControlSwitchDriverFactory.h"

namespace businesslogic::vtx {

/// Makes SwitchControlSwitchDriver objects.
class SwitchControlSwitchDriverFactory : public ISwitchControlSwitchDriverFactory
{
public:
    /// Throws std::out_of_range for a type without a table row (undefined).
    std::shared_ptr<ISwitchControlSwitchDriver> DriverCreate(SwitchControlDriver& driver, unsigned switchNo,
                                                             tarvel::vop::vtx::enums::SwitchType type,
                                                             tarvel::vop::vtx::enums::SwitchUse use) const override;
};

} // namespace businesslogic::vtx

/*
 * Creates the driver of one switch in shared ownership; the driver keeps a reference to the given
 * unit driver, which therefore has to outlive every remaining owner.
 */
#include "switchControl/SwitchControlSwitchDriverFactory.h"

#include "switchControl/SwitchControlDriver.h"
#include "switchControl/SwitchControlSwitchDriver.h"

namespace businesslogic::vtx {

std::shared_ptr<ISwitchControlSwitchDriver> SwitchControlSwitchDriverFactory::DriverCreate(
    SwitchControlDriver& driver, unsigned switchNo, tarvel::vop::vtx::enums::SwitchType type,
    tarvel::vop::vtx::enums::SwitchUse use) const
{
    return std::make_shared<SwitchControlSwitchDriver>(driver, switchNo, type, use);
}

} // namespace businesslogic::vtx

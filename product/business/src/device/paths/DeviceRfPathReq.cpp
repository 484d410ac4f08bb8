/*
 * Hands owner text and index to the base and ignores notifications of changed switch positions.
 */
#include "device/paths/DeviceRfPathReq.h"

namespace businesslogic::vtx {

DeviceRfPathReq::DeviceRfPathReq(std::string const& ownerText, unsigned index) : DeviceRfPathBase(ownerText, index) {}

void DeviceRfPathReq::SwitchControlSwitchConfigsHasChanged(bool /*changed*/) {}

} // namespace businesslogic::vtx

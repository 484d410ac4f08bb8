/*
 * Builds a device for tests around unit 0 and can add further units and equip them to suit an RF
 * path. The constructor prepares unit0 and its parts first and only then has the business create
 * the DeviceMaster. parts() finds the parts of a unit by number, and equip() uses it to place what
 * the default configuration asks for.
 */
#include "kit/TestDevice.h"

#include "config/Config.h"
#include "device/paths/DeviceRfPathConstants.h"
#include "device/paths/IDeviceRfPath.h"
#include "unit/UnitTypes.h"
#include "unit/hw/AmpsOld.h"
#include "unit/hw/HwOld.h"

namespace businesslogic::vtx::test {

TestDevice::TestDevice(tarvel::vop::vtx::enums::TypeUnit type, unsigned extraUnits)
{
    unit0.setBusiness(business);
    unit0.InitType(type);
    parts0.attachTo(unit0, hw0);
    // Drops the calls made by the setup itself, so a test sees only its own.
    unit0.clearCalls();
    recreate(extraUnits);
}

TestDevice::~TestDevice()
{
    // Destroys the DeviceMaster while the members of this object still exist; they go only after
    // this body.
    business.GetDeviceMaster().reset();
}

TestUnitParts& TestDevice::parts(unsigned n)
{
    if (n == 0) {
        return parts0;
    }
    // Parts registered separately take precedence over those of the unit itself.
    if (auto const other = m_otherParts.find(n); other != m_otherParts.end()) {
        return *other->second;
    }
    return unit(n).parts();
}

void TestDevice::equip(IDeviceRfPath& path)
{
    auto const type = unit0.GetType();
    bool changed = false;
    path.SetFreqRange(DeviceRfPathConstants::InitFreqRange(type, DeviceRfPathConstants::DefaultFreqRange(), changed));
    auto const configs = Config::GetDefaultConfigPath(type);
    path.SetConfig(configs);
    for (auto const& [unit, config] : configs) {
        for (auto const& [slot, pdType] : config.pds) {
            // Fills empty slots only, so a double the test placed earlier stays, and a second call
            // adds nothing twice.
            if (parts(unit).pds.get(slot) == nullptr) {
                parts(unit).pds.add(slot, pdType);
            }
        }
    }
    if (auto const active = Config::GetActivePreAmpOfDevice(type)) {
        auto const& [address, ampType] = *active;
        // For these types the amplifier is requested from the old hardware object; other types get
        // one in amps, unless it is already there.
        if (UnitTypes::isCDEOrDE(type)) {
            parts(address.unit).hwOld.GetIAmps().CreateAmpReq(address, ampType);
        } else if (parts(address.unit).amps.getPre(address.busModule()) == nullptr) {
            parts(address.unit).amps.addPre(address.busModule());
        }
    }
}

DeviceMaster& TestDevice::recreate(unsigned extraUnits)
{
    DeviceMaster& device = business.CreateDeviceMaster(0);
    // Number 0 is left out: with extraUnits = 2, units 1 and 2 are requested, and with 0 none.
    for (unsigned n = 1; n <= extraUnits; ++n) {
        device.CreateUnitReq(n);
    }
    return device;
}

} // namespace businesslogic::vtx::test

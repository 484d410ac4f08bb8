#pragma once

#include <list>
#include <memory>

#include "device/paths/DeviceRfPathReq.h"
#include "device/paths/IRfPathBaseCollection.h"

namespace businesslogic::vtx {

/// The representatives of a remote device's paths, owned. Start-up fills
/// it; no lock.
class DeviceRfPathReqCollection : public IRfPathBaseCollection
{
public:
    DeviceRfPathReqCollection();
    /// Releases the list, then destroys the paths in creation order.
    ~DeviceRfPathReqCollection() override;

    DeviceRfPathReqCollection(DeviceRfPathReqCollection const&) = delete;
    DeviceRfPathReqCollection& operator=(DeviceRfPathReqCollection const&) = delete;

    IDeviceRfPathBase* create(std::string const& ownerText, unsigned pathNo);
    IDeviceRfPathBase* get(unsigned pathNo) override;
    std::vector<IDeviceRfPathBase*>& getAllBase() override { return m_allBase; }
    std::size_t size() const override { return m_owned.size(); }

private:
    std::list<std::unique_ptr<DeviceRfPathReq>> m_owned;
    std::vector<IDeviceRfPathBase*> m_allBase;
};

} // namespace businesslogic::vtx

#pragma once

#include <list>
#include <memory>

#include "device/paths/IRfPathBaseCollection.h"

namespace businesslogic::vtx {

class DeviceRfPath;

/// The local device's paths, owned. Start-up fills it; no lock.
class DeviceRfPathCollection : public IDeviceRfPathCollection
{
public:
    DeviceRfPathCollection();
    /// Releases the lists, then destroys the paths in creation order.
    ~DeviceRfPathCollection() override;

    DeviceRfPathCollection(DeviceRfPathCollection const&) = delete;
    DeviceRfPathCollection& operator=(DeviceRfPathCollection const&) = delete;

    IDeviceRfPath* create(std::string const& ownerText, unsigned pathNo, IBusiness& business) override;
    IDeviceRfPath* get(unsigned pathNo) override;
    std::vector<IDeviceRfPathBase*>& getAllBase() override { return m_allBase; }
    std::vector<IDeviceRfPath*>& getAll() override { return m_all; }
    std::vector<IDeviceRfPath*> const& getAll() const override { return m_all; }
    std::size_t size() const override { return m_owned.size(); }

private:
    std::list<std::unique_ptr<DeviceRfPath>> m_owned;
    std::vector<IDeviceRfPath*> m_all;
    std::vector<IDeviceRfPathBase*> m_allBase;
};

} // namespace businesslogic::vtx

#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "device/paths/IDeviceRfPath.h"

namespace businesslogic::vtx {

class IBusiness;

/// The paths of one device as every device offers them. Filled during
/// start-up, only read afterwards: no lock. The paths live as long as the
/// collection.
class IRfPathBaseCollection
{
public:
    virtual ~IRfPathBaseCollection() = default;

    /// The first path with that number; null when none has it.
    virtual IDeviceRfPathBase* get(unsigned pathNo) = 0;
    /// In creation order.
    virtual std::vector<IDeviceRfPathBase*>& getAllBase() = 0;
    virtual std::size_t size() const = 0;
};

/// The local device's paths.
class IDeviceRfPathCollection : public IRfPathBaseCollection
{
public:
    /// A new path owned by the collection; `ownerText` is the device
    /// master's identity text.
    virtual IDeviceRfPath* create(std::string const& ownerText, unsigned pathNo, IBusiness& business) = 0;
    /// In creation order.
    virtual std::vector<IDeviceRfPath*>& getAll() = 0;
    virtual std::vector<IDeviceRfPath*> const& getAll() const = 0;
    IDeviceRfPath* get(unsigned pathNo) override = 0;
};

} // namespace businesslogic::vtx

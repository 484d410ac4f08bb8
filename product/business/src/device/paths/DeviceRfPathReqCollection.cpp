/*
 * Owns the created paths in a list and looks them up by number through a vector of plain pointers
 * in the same order.
 */
#include "device/paths/DeviceRfPathReqCollection.h"

#include <algorithm>

namespace businesslogic::vtx {

DeviceRfPathReqCollection::DeviceRfPathReqCollection() = default;

DeviceRfPathReqCollection::~DeviceRfPathReqCollection()
{
    // Goes first so that no pointer to a destroyed path remains.
    m_allBase.clear();
    while (!m_owned.empty()) {
        m_owned.pop_front();
    }
}

IDeviceRfPathBase* DeviceRfPathReqCollection::create(std::string const& ownerText, unsigned pathNo)
{
    auto& path = m_owned.emplace_back(std::make_unique<DeviceRfPathReq>(ownerText, pathNo));
    // Numbers are not checked for duplicates; get() returns the first match.
    m_allBase.push_back(path.get());
    return path.get();
}

IDeviceRfPathBase* DeviceRfPathReqCollection::get(unsigned pathNo)
{
    auto found = std::find_if(m_allBase.begin(), m_allBase.end(),
                              [pathNo](IDeviceRfPathBase* path) { return path->Index() == pathNo; });
    return found == m_allBase.end() ? nullptr : *found;
}

} // namespace businesslogic::vtx

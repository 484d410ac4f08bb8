/*
 * Creates RF paths and hands out raw pointers to them, while ownership stays in m_owned; create
 * enters each path in all three lists.
 */
#include "device/paths/DeviceRfPathCollection.h"

#include <algorithm>

#include "device/paths/DeviceRfPath.h"

namespace businesslogic::vtx {

DeviceRfPathCollection::DeviceRfPathCollection() = default;

DeviceRfPathCollection::~DeviceRfPathCollection()
{
    m_all.clear();
    m_allBase.clear();
    // Clearing a std::list does not promise an order of destruction, so the paths are popped one
    // by one from the front.
    while (!m_owned.empty()) {
        m_owned.pop_front();
    }
}

IDeviceRfPath* DeviceRfPathCollection::create(std::string const& ownerText, unsigned pathNo, IBusiness& business)
{
    auto& path = m_owned.emplace_back(std::make_unique<DeviceRfPath>(ownerText, pathNo, business));
    IDeviceRfPath* const view = path.get();
    m_all.push_back(view);
    // Through the public interface: the path holds the base interface twice.
    m_allBase.push_back(static_cast<IDeviceRfPathBase*>(view));
    return view;
}

IDeviceRfPath* DeviceRfPathCollection::get(unsigned pathNo)
{
    // The first created path wins if a number occurs twice; an unknown number gives nullptr.
    auto found =
        std::find_if(m_all.begin(), m_all.end(), [pathNo](IDeviceRfPath* path) { return path->Index() == pathNo; });
    return found == m_all.end() ? nullptr : *found;
}

} // namespace businesslogic::vtx

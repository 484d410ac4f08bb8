/*
 * Keeps the registered selection functions and merges their answers into one approval.
 */
#include "device/paths/DeviceRfPathBase.h"

#include <utility>

namespace businesslogic::vtx {

DeviceRfPathBase::DeviceRfPathBase(std::string const& ownerText, unsigned index)
    : m_index(index), m_name(ownerText + ".RfPath" + std::to_string(index))
{
}

DeviceRfPathBase::~DeviceRfPathBase() = default;

void DeviceRfPathBase::OnSelectedChangedFunc(SelectedChangedFunction&& func)
{
    // Empty functions are dropped here, so Select can call each entry unchecked.
    if (func) {
        m_selectedChangedFuncs.push_back(std::move(func));
    }
}

bool DeviceRfPathBase::Select(bool selected)
{
    m_selected = selected;
    bool approved = true;
    for (auto const& func : m_selectedChangedFuncs) {
        // The call stands left of &&, otherwise a refusal would skip the remaining functions.
        approved = func(selected) && approved;
    }
    return approved;
}

} // namespace businesslogic::vtx

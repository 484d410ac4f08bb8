/*
 * Implements what every kind of device master shares: its identity, its state values and the
 * functions that others install. Logbook entries leave through AddLogbookEntry, which stamps a
 * copy with this device's index. Path selections are checked by the closure from
 * pathSelectionApproval, which DeviceMasterReq::PathCreate hands to its new path.
 */
#include "device/DeviceMasterBase.h"

#include <cstdint>
#include <sstream>
#include <utility>

#include "BusinessLog.h"
#include "StatesSignals.h"
#include "businesslogic/vtx/StringUtils.h"
#include "lgb/Entry.h"

namespace businesslogic::vtx {

DeviceMasterBase::DeviceMasterBase(unsigned index)
    : m_index(index), m_name("Dev" + std::to_string(index)), m_states(std::make_unique<StatesSignals>())
{
}

DeviceMasterBase::~DeviceMasterBase() = default;

bool DeviceMasterBase::IsReady() const
{
    return true;
}

std::string DeviceMasterBase::IdStr() const
{
    return "deviceMaster" + dottedNumber(m_index);
}

void DeviceMasterBase::OnSelectedChangedFunc(SelectedChangedFunction func)
{
    // Pointers stream in hexadecimal.
    KX_BL_LOG(info, "OnSelectedChangedFunc " << m_name << " changing from '"
                                             << static_cast<void const*>(&m_onSelectedChangedFunc) << "' to '"
                                             << static_cast<void const*>(&func) << "'");
    m_onSelectedChangedFunc = std::move(func);
}

std::function<bool(bool)> DeviceMasterBase::pathSelectionApproval(unsigned pathNo) const
{
    // The closure holds `this`, so it must not be called after the device master is gone.
    return [this, pathNo](bool selected) {
        if (!selected) {
            return true;
        }
        // Looked up at each call, so a function installed after the path was created still counts.
        // For device 2 and path 5 it is asked approve(2, 5); with none installed the selection is
        // approved.
        auto const& approve = selectedChangedFunc();
        return !approve || approve(Index(), pathNo);
    };
}

void DeviceMasterBase::AddLogbookEntry(tarvel::vop::vtx::structs::LogbookEntry const& entry) const
{
    if (m_funcLogbook) {
        // The caller's entry is const and stays unstamped; only this copy gets the index.
        tarvel::vop::vtx::structs::LogbookEntry stamped = entry;
        stamped.details.device = static_cast<std::int64_t>(m_index);
        m_funcLogbook(stamped);
        return;
    }
    std::ostringstream fields;
    lgb::operator<<(fields, entry);
    KX_BL_LOG(error, "AddLogbookEntry " << IdStr() << ": " << DisconnectedStr() << " for entry " << fields.str());
}

} // namespace businesslogic::vtx

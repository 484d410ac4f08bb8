/*
 * Represents a device that runs in another process. Requests go out through installed functions;
 * without its function a group selection, sample type or probe request only logs an error line,
 * with false or 0.0 as the result where there is one. State changes come in through SlotState and
 * go on to the base's state function. The device counts as ready once both its selection and its
 * RF switching have been published. Paths, groups and switch configurations are kept here as local
 * counterparts.
 */
#include "device/DeviceMasterReq.h"

#include <utility>

#include "BusinessLog.h"
#include "device/DeviceStates.h"
#include "device/DeviceSwCtrlSwCfg.h"
#include "device/DeviceSwPrtSwCfg.h"
#include "device/paths/DeviceRfPathReqCollection.h"
#include "helper/Out.h"
#include "helper/Texts.h"
#include "tarvel/system/Exception.h"

namespace businesslogic::vtx {

// IdStr() and States() can be used in this list because the base class is built first. The state
// record belongs to the base and so outlives m_states.
DeviceMasterReq::DeviceMasterReq(unsigned index)
    : DeviceMasterBase(index),
      m_states(std::make_unique<DeviceStatesReq>(IdStr(), States())),
      m_paths(std::make_unique<DeviceRfPathReqCollection>()),
      m_swCtrlSwCfg(std::make_unique<DeviceSwCtrlSwCfgReq>(IdStr(), index)),
      m_swPrtSwCfg(std::make_unique<DeviceSwPrtSwCfgReq>(IdStr(), index))
{
}

// Spells out the teardown order instead of leaving it to the order of declaration: configurations,
// groups and paths go first, then the functions with whatever they captured, and m_states last.
DeviceMasterReq::~DeviceMasterReq()
{
    m_swPrtSwCfg.reset();
    m_swCtrlSwCfg.reset();
    m_rfPathGroups.clear();
    m_paths.reset();
    m_pdRflProbeMvGetFunc = nullptr;
    m_pdFwdProbeMvGetFunc = nullptr;
    m_setRfSampleTypeFunc = nullptr;
    activateMuteReadyFunc = nullptr;
    setRfOnFunc = nullptr;
    selectRfPathGroupFunc = nullptr;
    m_states.reset();
}

bool DeviceMasterReq::IsReady() const
{
    // Nothing here sets either flag back, so a device that has become ready stays ready.
    return m_selectionPublished && m_setRfOnPublished;
}

void DeviceMasterReq::OnPublishedSelection()
{
    KX_BL_LOG(info, "OnPublishedSelection " << IdStr());
    m_selectionPublished = true;
}

void DeviceMasterReq::OnPublishedSetRfOn()
{
    KX_BL_LOG(info, "OnPublishedSetRfOn " << IdStr());
    m_setRfOnPublished = true;
}

void DeviceMasterReq::SlotState(tarvel::vop::common::Tristate state)
{
    // Without a state function the state is logged and dropped; it is not kept for a function
    // installed later.
    if (auto const& func = GetFuncState()) {
        func(Index(), state);
        return;
    }
    std::string const text = fixedText<tarvel::vop::common::Tristate, 3>(state);
    KX_BL_LOG(error, "SlotState " << IdStr() << ' ' << text << ": " << DisconnectedStr());
}

bool DeviceMasterReq::SelectRfPathGroup(int deviceGroup, unsigned systemGroup) const
{
    // Built before the check because all three log lines use it; for device 2, group 1 and system
    // group 0 it reads "deviceMaster.2 1, 0".
    std::string const text = createStr(IdStr(), ' ', deviceGroup, ", ", systemGroup);
    if (!selectRfPathGroupFunc) {
        KX_BL_LOG(error, "SelectRfPathGroup " << text << ": " << DisconnectedStr());
        return false;
    }
    KX_BL_LOG(info, "SelectRfPathGroup " << text);
    try {
        return selectRfPathGroupFunc(deviceGroup, systemGroup);
    } catch (tarvel::system::Exception const& e) {
        // Only tarvel exceptions turn into false; others pass to the caller.
        KX_BL_LOG(error, "SelectRfPathGroup " << text << ": " << tarvel::system::extractErrorMessage(e));
        return false;
    }
}

bool DeviceMasterReq::SetRfOn(bool on)
{
    return Exec<bool>(IdStr() + " SetRfOn", setRfOnFunc, on, [](bool value) { return quote(onOffStr(value)); },
                      false);
}

bool DeviceMasterReq::ActivateMuteReady(bool on) const
{
    return Exec<bool>(IdStr() + " ActivateMuteReady", activateMuteReadyFunc, on, &toStringFixed<bool, 3, true>,
                      false);
}

void DeviceMasterReq::SetRfSampleType(RfSampleTypeSetting setting) const
{
    if (m_setRfSampleTypeFunc) {
        m_setRfSampleTypeFunc(setting);
        return;
    }
    KX_BL_LOG(error, "SetRfSampleType " << IdStr() << " SetRfSampleType " << DisconnectedStr());
}

// Common part of both probe getters; `funcName` serves only the error line. An exception from the
// function passes to the caller.
double DeviceMasterReq::_probe(char const* name, char const* funcName, ProbeFunction const& func,
                               unsigned group) const
{
    if (func) {
        return func(group);
    }
    KX_BL_LOG(error, IdStr() << ' ' << name << " FAILED - '" << funcName << "' not initialized");
    return 0.0;
}

double DeviceMasterReq::PdFwdProbeMvGet(unsigned group)
{
    return _probe("PdFwdProbeMvGet", "pdFwdProbeMvGetFunc_", m_pdFwdProbeMvGetFunc, group);
}

double DeviceMasterReq::PdRflProbeMvGet(unsigned group)
{
    return _probe("PdRflProbeMvGet", "pdRflProbeMvGetFunc_", m_pdRflProbeMvGetFunc, group);
}

IDeviceRfPathBase* DeviceMasterReq::PathCreate(unsigned pathNo)
{
    // The collection owns the path; the caller gets a plain pointer and must not delete it.
    IDeviceRfPathBase* path = m_paths->create(IdStr(), pathNo);
    // No switch ports here: the remote device moves its own.
    path->OnSelectedChangedFunc(pathSelectionApproval(pathNo));
    return path;
}

DeviceRfPathGroupReq& DeviceMasterReq::RfPathGroupCreate(unsigned groupNo)
{
    KX_BL_LOG(info, "RfPathGroupCreate " << Index() << dottedNumber(groupNo));
    return m_rfPathGroups.emplace_back(groupNo);
}

IRfPathBaseCollection& DeviceMasterReq::PathsBase()
{
    return *m_paths;
}

std::vector<DeviceRfPathGroupBase*> DeviceMasterReq::RfPathGroupsBase()
{
    return groupBaseAddresses(m_rfPathGroups);
}

DeviceSwCtrlSwCfgBase& DeviceMasterReq::SwCtrlSwCfg()
{
    return *m_swCtrlSwCfg;
}

DeviceSwPrtSwCfgBase& DeviceMasterReq::SwPrtSwCfg()
{
    return *m_swPrtSwCfg;
}

} // namespace businesslogic::vtx

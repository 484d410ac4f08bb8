// The path's model: construction, identity, names, selection, start-up and
// the accessors. The settings and the module configuration are in
// DeviceRfPathSettings.cpp and DeviceRfPathConfig.cpp.

#include "device/paths/DeviceRfPath.h"

#include <limits>

#include "BusinessLog.h"
#include "IBusiness.h"
#include "device/DeviceMaster.h"
#include "device/DeviceRfPathSwPrtSwCfg.h"
#include "device/paths/DeviceRfPathAmps.h"
#include "device/paths/DeviceRfPathConstants.h"
#include "device/paths/DeviceRfPathPds.h"
#include "helper/Texts.h"
#include "unit/IUnit.h"
#include "unit/hw/IAmpBase.h"
#include "unit/hw/amps/IAmpPre.h"

namespace businesslogic::vtx {

namespace {

/// The pre-amplifier's attenuation as the register value: cut toward zero,
/// kept within the unsigned range (a negative or undefined one is 0).
unsigned attenuationValue(double attenuation)
{
    // The negated test also catches not a number, for which every ordering comparison is false;
    // converting it to unsigned would be undefined behaviour. So -3.0 gives 0 and 12.7 gives 12.
    if (!(attenuation > 0.0)) {
        return 0;
    }
    if (attenuation >= static_cast<double>(std::numeric_limits<unsigned>::max())) {
        return std::numeric_limits<unsigned>::max();
    }
    return static_cast<unsigned>(attenuation);
}

} // namespace

// The bases are built first, so IdStr() already has its number and identity name. m_signals is
// declared before m_amps and m_pds, which are handed parts of it; keep that order in the class.
DeviceRfPath::DeviceRfPath(std::string const& ownerText, unsigned index, IBusiness& business)
    : DeviceRfPathBase(ownerText, index),
      m_ifs(business),
      m_amps(std::make_unique<DeviceRfPathAmps>(m_signals.amps)),
      m_pds(std::make_unique<DeviceRfPathPds>(m_signals.pds)),
      m_swPrtSwCfg(std::make_unique<DeviceRfPathSwPrtSwCfg>(IdStr()))
{
}

// Both callback routes are cut before any member is destroyed. Dropping the listener waits for a
// call in progress to finish.
DeviceRfPath::~DeviceRfPath()
{
    m_gain0dBConnection.clear();
    _dropGain0dBListener();
}

unsigned DeviceRfPath::Index() const
{
    // The qualified call reaches the private base; an unqualified one would call this override
    // again without end.
    return DeviceRfPathBase::Index();
}

std::string const& DeviceRfPath::Name() const
{
    return m_name;
}

void DeviceRfPath::OnSelectedChangedFunc(SelectedChangedFunction&& func)
{
    DeviceRfPathBase::OnSelectedChangedFunc(std::move(func));
}

bool DeviceRfPath::Selected() const
{
    return DeviceRfPathBase::Selected();
}

bool DeviceRfPath::Select(bool selected)
{
    if (selected == Selected()) {
        return true;
    }
    // The state is stored before the signal goes out, so a subscriber that asks Selected() already
    // sees the new value.
    setSelected(selected);
    m_signals.selected(selected);
    KX_BL_LOG(info, "Select " << IdStr());
    return DeviceRfPathBase::Select(selected);
}

DeviceRfPath::SwitchControlSwitchConfigList& DeviceRfPath::SwitchControlSwitchConfigsGet()
{
    return m_switchControlSwitchConfigs;
}

void DeviceRfPath::SwitchControlSwitchConfigs(SwitchControlSwitchConfigList const& configs)
{
    m_switchControlSwitchConfigs = configs;
}

std::string DeviceRfPath::IdStr() const
{
    // The text changes with the selection, so it suits log lines but not a lasting key.
    return "rfPath" + dottedNumber(Index()) + quote(IdentityName()) + (Selected() ? "selected" : "");
}

void DeviceRfPath::Name(std::string const& name)
{
    KX_BL_LOG(info, "Name " << IdStr() << " " << quote(name));
    m_name = name;
}

bool DeviceRfPath::PathIsRfOn() const
{
    return Selected() && Ifs().GetUnit().RfOperateIsOn();
}

DeviceMaster const& DeviceRfPath::Master() const
{
    return Ifs().GetDeviceMaster().value();
}

DeviceMaster& DeviceRfPath::Master()
{
    return Ifs().GetDeviceMaster().value();
}

IDeviceRfPathAmps& DeviceRfPath::amps()
{
    return *m_amps;
}

IDeviceRfPathAmps const& DeviceRfPath::amps() const
{
    return *m_amps;
}

IDeviceRfPathPds& DeviceRfPath::pds()
{
    return *m_pds;
}

IDeviceRfPathPds const& DeviceRfPath::pds() const
{
    return *m_pds;
}

void DeviceRfPath::Init(TypeDevice deviceType)
{
    m_deviceType = deviceType;
    KX_BL_LOG(info, "Init " << IdStr() << " for " << DeviceRfPathConstants::DeviceTypeStr(deviceType));
    m_signals.vswr = std::string("---");
    InitNomPower();
    // Has to precede the wiring, which asks for the active pre-amplifier and connects nothing when
    // there is none.
    InitActivePreAmp(Ifs().GetUnit().GetType());
    _wireGain0dB();
}

void DeviceRfPath::_wireGain0dB()
{
    // A second Init replaces what the first wired.
    m_gain0dBConnection.clear();
    _dropGain0dBListener();
    if (Ifs().GetUnit().IsTypeCDEOrDE()) {
        IAmpBase* preAmp = GetActivePreAmpOld();
        if (preAmp == nullptr) {
            return;
        }
        // The amplifier keeps its listeners for good and may outlive the
        // path (a re-created device master): it reaches the path only
        // through the listener record, which the path empties when it goes.
        m_rfAttListener = std::make_shared<RfAttListener>();
        m_rfAttListener->path = this;
        // The amplifier's function holds only a weak pointer, so it does not keep the record
        // alive. During a call the locked pointer preserves the record and its mutex. The path is
        // tested again under the mutex because it may have gone between the two locks.
        // OnRfAttFor0dBGain runs with this mutex held, so it must not lead back to Init on the
        // same thread.
        preAmp->AddFuncRfAttFor0dBGain([listener = std::weak_ptr<RfAttListener>(m_rfAttListener)](unsigned value) {
            if (auto const alive = listener.lock()) {
                std::lock_guard lock(alive->mutex);
                if (alive->path != nullptr) {
                    alive->path->OnRfAttFor0dBGain(value);
                }
            }
        });
        return;
    }
    IAmpPre* preAmp = activePreAmp();
    if (preAmp == nullptr) {
        return;
    }
    // This route delivers a double, cut to the unsigned value that the listener route passes
    // directly, so both end in the same handler.
    m_gain0dBConnection.addConnection(preAmp->gain0dBChanged().connect(
        [this](double attenuation) { OnRfAttFor0dBGain(attenuationValue(attenuation)); }));
}

void DeviceRfPath::_dropGain0dBListener()
{
    if (m_rfAttListener) {
        std::lock_guard lock(m_rfAttListener->mutex);
        m_rfAttListener->path = nullptr;
    }
    // Released only after the lock's scope has ended; otherwise the last reference could destroy
    // the mutex while it is still held.
    m_rfAttListener.reset();
}

} // namespace businesslogic::vtx

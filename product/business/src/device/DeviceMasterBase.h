#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TarvelVop/converter/common/Tristate.h"
#include "TarvelVop/converter/vtx/enums/RfSampleTypeSetting.h"
#include "TarvelVop/converter/vtx/structs/LogbookEntry.h"

namespace businesslogic::vtx {

class IDeviceRfPathBase;
class IRfPathBaseCollection;
class DeviceRfPathGroupBase;
class DeviceSwCtrlSwCfgBase;
class DeviceSwPrtSwCfgBase;
struct StatesSignals;

/// What the system master sees of every device of the system: the local
/// device master and the representatives of devices in other processes
/// derive from it. It keeps the device's index, names and state values and
/// three functions that others install: where the device's logbook entries
/// go, where a remote device's state is reported, and who approves a change
/// of the selected RF path.
///
/// Threads: the functions are installed during start-up (system master,
/// adapters) and may be replaced later; they are called from whichever
/// thread reports an entry, a state or a selection. Nothing here locks:
/// replacing a function while another thread calls it is not protected, so
/// install them before the device is used.
class DeviceMasterBase
{
public:
    using LogbookFunction = std::function<void(tarvel::vop::vtx::structs::LogbookEntry const&)>;
    using StateFunction = std::function<void(unsigned, tarvel::vop::common::Tristate)>;
    /// (device index, RF path number) → false refuses the selection.
    using SelectedChangedFunction = std::function<bool(unsigned, unsigned)>;

    /// `index` is the device's index in the system, never changed. The state
    /// values start empty; all three functions are empty.
    explicit DeviceMasterBase(unsigned index);
    virtual ~DeviceMasterBase();

    DeviceMasterBase(DeviceMasterBase const&) = delete;
    DeviceMasterBase& operator=(DeviceMasterBase const&) = delete;

    /// True here; a representative answers whether its device is ready.
    virtual bool IsReady() const;
    /// `deviceGroup` -1 selects none of this device's groups.
    virtual bool SelectRfPathGroup(int deviceGroup, unsigned systemGroup) const = 0;
    /// Success of switching the device's RF on or off.
    virtual bool SetRfOn(bool on) = 0;
    virtual bool ActivateMuteReady(bool on) const = 0;
    virtual void SetRfSampleType(tarvel::vop::vtx::enums::RfSampleTypeSetting type) const = 0;
    /// Probe voltages in mV of the group's forward and reflected detectors.
    virtual double PdFwdProbeMvGet(unsigned group) = 0;
    virtual double PdRflProbeMvGet(unsigned group) = 0;
    /// The new path, owned by the device's path collection.
    virtual IDeviceRfPathBase* PathCreate(unsigned pathNo) = 0;
    virtual IRfPathBaseCollection& PathsBase() = 0;
    virtual std::vector<DeviceRfPathGroupBase*> RfPathGroupsBase() = 0;
    virtual unsigned NoOfUnits() const = 0;
    virtual DeviceSwCtrlSwCfgBase& SwCtrlSwCfg() = 0;
    virtual DeviceSwPrtSwCfgBase& SwPrtSwCfg() = 0;

    unsigned Index() const { return m_index; }
    /// "Dev<index>": Dev0.
    std::string const& Name() const { return m_name; }
    /// "deviceMaster.<index>": deviceMaster.2; the prefix or end of the
    /// device master's log lines.
    std::string IdStr() const;
    /// Lives as long as this object (StatesSignals.h declares the record).
    StatesSignals& States() { return *m_states; }
    std::string DisconnectedStr() const { return "disconnected"; }

    void SetFuncLogbook(LogbookFunction func) { m_funcLogbook = std::move(func); }
    LogbookFunction const& GetFuncLogbook() const { return m_funcLogbook; }
    void SetFuncState(StateFunction func) { m_funcState = std::move(func); }
    StateFunction const& GetFuncState() const { return m_funcState; }
    /// Logs the old and the new function's address and replaces it.
    void OnSelectedChangedFunc(SelectedChangedFunction func);

    /// Passes a copy of `entry` with this device's index as its device to
    /// the logbook function. Without one the entry is logged as an error
    /// line with every field as the caller gave it, and dropped.
    void AddLogbookEntry(tarvel::vop::vtx::structs::LogbookEntry const& entry) const;

protected:
    /// Empty until the system master installs it; test before calling.
    SelectedChangedFunction const& selectedChangedFunc() const { return m_onSelectedChangedFunc; }
    /// The selection function of path `pathNo`: a deselection is approved,
    /// a selection by the selection-changed function (when there is one)
    /// with this device's index and the path number.
    std::function<bool(bool)> pathSelectionApproval(unsigned pathNo) const;

private:
    unsigned m_index;
    std::string m_name;
    StateFunction m_funcState;
    LogbookFunction m_funcLogbook;
    std::unique_ptr<StatesSignals> m_states;
    SelectedChangedFunction m_onSelectedChangedFunc;
};

} // namespace businesslogic::vtx

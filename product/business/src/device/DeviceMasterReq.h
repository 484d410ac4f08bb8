#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TarvelVop/converter/common/Tristate.h"
#include "TarvelVop/converter/vtx/enums/RfSampleTypeSetting.h"
#include "device/DeviceMasterBase.h"
#include "device/paths/DeviceRfPathGroup.h"

namespace businesslogic::vtx {

class DeviceRfPathReqCollection;
class DeviceStatesReq;
class DeviceSwCtrlSwCfgReq;
class DeviceSwPrtSwCfgReq;

/// A path group of a device in another process: only its number.
class DeviceRfPathGroupReq : public DeviceRfPathGroupBase
{
public:
    explicit DeviceRfPathGroupReq(unsigned number) : DeviceRfPathGroupBase(number) {}
    ~DeviceRfPathGroupReq() override = default;

    DeviceRfPathGroupReq(DeviceRfPathGroupReq&&) = default;
    DeviceRfPathGroupReq& operator=(DeviceRfPathGroupReq&&) = default;
};

/// The representative of a device whose device master runs in another
/// process. It does no work of its own: each operation forwards to a
/// function that the business process's adapters install (a call of the
/// remote device master's function node) and reports an empty one as
/// "disconnected" or "not initialized". It is ready once the adapters have
/// seen the remote selection and set-RF-on nodes published. It holds the
/// representatives of the remote device's paths, groups, states and switch
/// configurations.
///
/// Threads: no lock. The adapters install the functions and create paths
/// and groups during start-up; the operations run on their callers' threads
/// (system master, framework callbacks) and call the functions there. The
/// published flags are atomics: the system master polls them while the
/// adapters set them.
class DeviceMasterReq : public DeviceMasterBase
{
public:
    using RfSampleTypeSetting = tarvel::vop::vtx::enums::RfSampleTypeSetting;
    /// (device group index, -1 for none; system group index) → success.
    using SelectRfPathGroupFunction = std::function<bool(int, unsigned)>;
    using SwitchFunction = std::function<bool(bool)>;
    using RfSampleTypeFunction = std::function<void(RfSampleTypeSetting)>;
    /// Group index → probe voltage in mV.
    using ProbeFunction = std::function<double(unsigned)>;

    explicit DeviceMasterReq(unsigned index);
    /// Switch configurations, groups, paths, functions, states, then the
    /// base.
    ~DeviceMasterReq() override;

    /// Both remote function nodes have been published.
    bool IsReady() const override;
    void OnPublishedSelection();
    void OnPublishedSetRfOn();
    /// The remote device's state to the base's state function; without one
    /// an error line "... disconnected" and the state is dropped.
    void SlotState(tarvel::vop::common::Tristate state);

    /// Installed by the adapters.
    SelectRfPathGroupFunction selectRfPathGroupFunc;
    SwitchFunction setRfOnFunc;
    SwitchFunction activateMuteReadyFunc;
    void SetRfSampleType(RfSampleTypeFunction func) { m_setRfSampleTypeFunc = std::move(func); }
    void PdFwdProbeMvGet(ProbeFunction func) { m_pdFwdProbeMvGetFunc = std::move(func); }
    void PdRflProbeMvGet(ProbeFunction func) { m_pdRflProbeMvGetFunc = std::move(func); }

    /// False for an empty function and for a platform exception of the
    /// function (logged); other exceptions pass.
    bool SelectRfPathGroup(int deviceGroup, unsigned systemGroup) const override;
    /// Through Exec: false when empty ("-> but not connected!") or for a
    /// platform exception; other exceptions pass.
    bool SetRfOn(bool on) override;
    bool ActivateMuteReady(bool on) const override;
    /// Exceptions of the function pass.
    void SetRfSampleType(RfSampleTypeSetting setting) const override;
    /// 0 without a function; exceptions of the function pass.
    double PdFwdProbeMvGet(unsigned group) override;
    double PdRflProbeMvGet(unsigned group) override;

    /// A new path representative, its selection approved by the base's
    /// selection-changed function (no switch ports are moved here).
    IDeviceRfPathBase* PathCreate(unsigned pathNo) override;
    /// The reference is valid until the next RfPathGroupCreate (the groups
    /// are kept by value and may move).
    DeviceRfPathGroupReq& RfPathGroupCreate(unsigned groupNo);
    DeviceRfPathReqCollection& Paths() { return *m_paths; }
    IRfPathBaseCollection& PathsBase() override;
    std::vector<DeviceRfPathGroupBase*> RfPathGroupsBase() override;
    /// Always 1.
    unsigned NoOfUnits() const override { return 1; }
    DeviceSwCtrlSwCfgBase& SwCtrlSwCfg() override;
    DeviceSwPrtSwCfgBase& SwPrtSwCfg() override;
    DeviceSwPrtSwCfgReq& SwPrtSwCfgReq() { return *m_swPrtSwCfg; }

private:
    double _probe(char const* name, char const* funcName, ProbeFunction const& func, unsigned group) const;

    std::unique_ptr<DeviceStatesReq> m_states;
    RfSampleTypeFunction m_setRfSampleTypeFunc;
    // Set by the adapters' threads, read by the system master's wait.
    std::atomic<bool> m_selectionPublished{false};
    std::atomic<bool> m_setRfOnPublished{false};
    ProbeFunction m_pdFwdProbeMvGetFunc;
    ProbeFunction m_pdRflProbeMvGetFunc;
    std::unique_ptr<DeviceRfPathReqCollection> m_paths;
    std::vector<DeviceRfPathGroupReq> m_rfPathGroups;
    std::unique_ptr<DeviceSwCtrlSwCfgReq> m_swCtrlSwCfg;
    std::unique_ptr<DeviceSwPrtSwCfgReq> m_swPrtSwCfg;
};

} // namespace businesslogic::vtx

#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "TarvelVop/converter/vtx/enums/RfSampleTypeSetting.h"
#include "TarvelVop/converter/vtx/enums/StateRfOperate.h"
#include "TarvelVop/converter/vtx/logbook/Entry.h"
#include "TarvelVop/converter/vtx/structs/DeviceAndNumber.h"
#include "TarvelVop/converter/vtx/structs/LogbookEntry.h"
#include "TarvelVop/converter/vtx/structs/SwitchControlConfig.h"
#include "TarvelVop/converter/vtx/structs/ValueDecimalWithErrorMessage.h"
#include "lgb/code/Code.h"
#include "system/SystemMasterSignals.h"
#include "unit/hw/IAcbSystemMaster.h"

namespace businesslogic::vtx {

class DeviceMaster;
class DeviceMasterBase;
class DeviceMasterReq;
class IBusiness;
class SwitchControlService;
class SystemMute;
class SystemStates;
struct StatesSignals;

namespace test {
struct SystemMasterAccess;
}

/// lgb::code::I101 when the calibration succeeded, else E100.
lgb::code::Code getSystemOkLgbCode(bool ok);

/// The system, on the unit that leads it: every device master of the
/// system (the local one first, then one representative per device in
/// another process), the values published as the interface "systemMaster",
/// the system's summary states, the routing of every logbook entry of the
/// system into the customer and service logbooks, the hooks that publish or
/// withdraw the system's four function nodes, and the system-wide
/// operations: RF on and off (on only for the device of the selected group,
/// off for all), group selection, bias-current calibration, RF sample type
/// and mute ready; its switch-control service sets the external switch
/// units' switches for every selected path.
///
/// Start-up (one thread): construction, logbook writers, InitStates,
/// DeviceMasterReqCreate per other device, InitLogbook, the persisted group
/// and sample type, the hooks, Init, then InitRfOn; only then are RF and
/// group requests accepted and the function nodes published.
///
/// Threads: afterwards the lists and hooks are only read. Requests come from
/// the business process's callback threads, the ACB input's threads and the
/// 500 ms timer. The RF-on lock serialises every RF switching and group
/// selection and is held for a whole sequence (seconds); the calibration
/// takes it only for its state test. The publish hooks and the logbook
/// writers run on the calling thread, the hooks under the publish bracket's
/// lock: a hook must not call back into the system master, the writers must
/// accept concurrent calls. No operation of the request side lets an
/// exception out (RfOnMutex, SelectRfPathGroupMutex, BiasCurrCalExecute).
class SystemMaster : public IAcbSystemMaster
{
public:
    using StateRfOperate = tarvel::vop::vtx::enums::StateRfOperate;
    using RfSampleTypeSetting = tarvel::vop::vtx::enums::RfSampleTypeSetting;
    using DeviceAndNumber = tarvel::vop::vtx::structs::DeviceAndNumber;
    using LogbookEntry = tarvel::vop::vtx::structs::LogbookEntry;
    using LogbookWriter = std::function<void(tarvel::vop::vtx::logbook::Entry const&)>;
    using PublishHook = std::function<void(bool)>;
    /// (device, group index within the device) → probe voltage in mV.
    using ProbeReader = std::function<double(DeviceMasterBase&, unsigned)>;
    using ValueWithError = tarvel::vop::vtx::structs::ValueDecimalWithErrorMessage;
    using SwitchControlConfigList = std::vector<tarvel::vop::vtx::structs::SwitchControlConfig>;

    /// Room for this many representatives is reserved.
    static constexpr std::size_t ReservedDeviceMasterReqs = 32;
    /// How long the start waits for the representatives to become ready.
    static constexpr std::chrono::milliseconds DevicesReadyTimeout{60000};
    static constexpr std::chrono::milliseconds DevicesReadyPoll{10};

    /// Withdraws the four function nodes while it lives. Brackets nest:
    /// only the outermost one withdraws and publishes them, and before
    /// InitRfOn none publishes (the system master holds one of its own
    /// until then). Never throws; a hook's exception is logged.
    class Unpub
    {
    public:
        explicit Unpub(SystemMaster const& master);
        ~Unpub();
        Unpub(Unpub const&) = delete;
        Unpub& operator=(Unpub const&) = delete;

    private:
        SystemMaster const& m_master;
    };

    /// `business` and `deviceMaster` (the local one) must outlive this
    /// object.
    SystemMaster(IBusiness& business, DeviceMaster& deviceMaster);
    /// Removes its logbook and selection functions from the local device
    /// master, which outlives it.
    ~SystemMaster() override;

    SystemMaster(SystemMaster const&) = delete;
    SystemMaster& operator=(SystemMaster const&) = delete;

    // Structure.
    /// Once, after every device master exists: groups and paths of the
    /// system (emitted), RF state off, the stored selection clamped, every
    /// device's path selections passed to the switch-control service, which
    /// starts with the stored configurations. Blocks for the switch units'
    /// start (an unreachable unit: up to ten exchanges of 30 s each).
    void Init();
    /// The devices present now become the children of the system states.
    void InitStates();
    /// Every device's entries come here; I20.
    void InitLogbook();
    /// The first device master of that index, else null (a warning).
    DeviceMasterBase* Device(unsigned index) const;
    /// Every representative is ready.
    bool DevicesReady() const;
    /// Another device's representative, owned and appended to the devices;
    /// no check for an index in use. The reference lives as long as this.
    DeviceMasterReq& DeviceMasterReqCreate(unsigned index);
    /// The owning device and the group's index within it; (null, 0) for a
    /// selection outside the present groups.
    std::pair<DeviceMasterBase*, unsigned> GetSelectedDeviceGroup() const;
    DeviceMasterBase* GetSelectedDevice() const;

    // Logbook routing (no lock: the writers must take concurrent calls).
    /// To the process log, then stamped to the customer logbook (unless
    /// service-only) and to the service logbook.
    void AddLogbookEntry(LogbookEntry const& entry) const;
    void AddLogbookEntryCustomer(tarvel::vop::vtx::logbook::Entry const& entry) const;
    /// A service-only entry without description is refused (error line).
    void AddLogbookEntryService(tarvel::vop::vtx::logbook::Entry const& entry) const;
    /// `text` is the parameter text of a numbered code.
    void LgbSystem(lgb::code::Code const& code, std::string const& text) const;
    /// `text` is the description.
    void LgbSystemService(lgb::code::ServiceCode const& code, std::string const& text) const override;
    /// As LgbSystem, stamped with the local device's index.
    void LgbDeviceLocal(lgb::code::Code const& code, std::string const& text) const override;
    void LgbDeviceLocalService(lgb::code::ServiceCode const& code, std::string const& text) const;

    // Start-up settings (each replaces what was set).
    void SetFuncLogbookCustomer(LogbookWriter func) { m_funcLogbookCustomer = std::move(func); }
    void SetFuncLogbookService(LogbookWriter func) { m_funcLogbookService = std::move(func); }
    void SetFuncPublishSetRfOn(PublishHook func) { m_funcPublishSetRfOn = std::move(func); }
    void SetFuncPublishBiasCurrCalExecute(PublishHook func) { m_funcPublishBiasCurrCalExecute = std::move(func); }
    void SetFuncPublishSelectRfPathGroup(PublishHook func) { m_funcPublishSelectRfPathGroup = std::move(func); }
    void SetFuncPublishActivateMuteReady(PublishHook func) { m_funcPublishActivateMuteReady = std::move(func); }
    /// The persisted selection, unchecked (Init clamps it).
    void InitSelectedRfPathGroup(unsigned group) { m_selectedGroup = group; }
    void SwitchControlConfigs(SwitchControlConfigList configs) { m_switchControlConfigs = std::move(configs); }
    SwitchControlConfigList const& SwitchControlConfigs() const { return m_switchControlConfigs; }

    /// Calls each hook that is set with `publish`: setRfOn,
    /// biasCurrCalExecute, selectRfPathGroup, activateMuteReady. A hook's
    /// exception is logged and the next one still runs.
    void Publish(bool publish) const;

    /// Probe voltage of the selected group's device; failures in the error
    /// text, value 0.
    ValueWithError PdFwdProbeMvGet() const;
    ValueWithError PdRflProbeMvGet() const;
    ValueWithError PdProbeMvGet_(ProbeReader const& func) const;
    /// "1(reflected)".
    static std::string RfSampleTypeStr(RfSampleTypeSetting setting);

    // RF operations.
    /// Once, from the business's start: waits for the representatives,
    /// applies the selection, establishes `on`, then publishes the nodes.
    void InitRfOn(bool on);
    /// A request from outside; refused before InitRfOn.
    void SetRfOn(bool on) override;
    /// Emits lastRfOn, then switches when the state allows it; an off
    /// request first drops a pending automatic restart.
    void SetRfOnLast(bool on);
    /// RF switching under the RF-on lock with the nodes withdrawn. Never
    /// throws.
    void RfOnMutex(bool on) override;
    /// The switching itself; the caller holds the RF-on lock. Never throws:
    /// a failure switches every device off and ends in state off.
    void RfOn(bool on);
    /// The selected device on, interlock-guarded; the caller holds the lock.
    bool RfOn();
    /// Every device off, the local first; results only logged.
    void SetDevicesRfOff() const;
    /// Stores and emits the state (also unchanged), then the mute state.
    void RfOperateState(StateRfOperate state);
    /// Polls DevicesReady every DevicesReadyPoll on the product clock until
    /// DevicesReadyTimeout.
    bool WaitForDevicesReady() const;
    /// Pulses the local unit's global reset.
    void ResetRfErrorLine() const;
    /// A request from outside; refused before InitRfOn.
    bool SelectRfPathGroup(unsigned group);
    /// Refused in a transitional state; RF off and on again around the
    /// change while on. Never throws.
    bool SelectRfPathGroupMutex(unsigned group);
    /// Stores the selection and tells every device.
    void SelectGroup(unsigned group);
    /// The local device's calibration. Never throws.
    bool BiasCurrCalExecute();
    void SetRfSampleType(RfSampleTypeSetting setting);
    /// Sets a switch of an external switch unit directly: "" on success,
    /// else the reason. Never throws.
    std::string SwitchControlSwitchSet(unsigned switchControlNo, unsigned switchNo, unsigned position);
    /// An interlock of the local unit opened: a switching under way notices.
    void SetInterlockOpen() override { m_interlockClosed = false; }

    // Mute ready.
    bool ActivateMuteReady(bool on);
    void ActivateMuteReadyByHw(bool on) const override;
    /// The retry of a pending hardware request; from the 500 ms timer.
    void Periodic() const;

    // Accessors.
    SystemMasterSignals& Signals() { return m_signals; }
    SystemMasterSignals const& Signals() const { return m_signals; }
    StatesSignals& States() { return *m_states; }
    IBusiness& Ifs() const { return m_ifs; }
    SystemMute& GetMute() const { return *m_mute; }
    /// Local first, then the representatives in creation order.
    std::vector<DeviceMasterBase*> const& Devices() const { return m_devices; }
    StateRfOperate GetStateRfOperate() const { return m_stateRfOperate; }
    bool IsRfOn() const override { return GetStateRfOperate() == StateRfOperate::on; }
    bool IsRfOff() const { return GetStateRfOperate() == StateRfOperate::off; }
    bool IsRfOnOrOff() const { return IsRfOn() || IsRfOff(); }
    std::vector<DeviceAndNumber> const& PresentRfPathGroups() const { return m_presentGroups; }
    unsigned SelectedRfPathGroup() const { return m_selectedGroup; }
    bool RfOnInitialized() const { return m_rfOnInitialized; }

private:
    // Tests reach the states that start-up never produces (a group of a
    // device without master, a null device entry).
    friend struct test::SystemMasterAccess;

    void _publishHold() const;
    void _publishRelease() const;
    void _releaseInitialHold() const;
    void _rfOnFailed(bool on, std::string const& message);

    SystemMasterSignals m_signals;
    IBusiness& m_ifs;
    DeviceMaster& m_deviceMaster;
    std::vector<std::unique_ptr<DeviceMasterReq>> m_deviceMasterReqs;
    std::vector<DeviceMasterBase*> m_devices;
    std::unique_ptr<StatesSignals> m_states;
    std::unique_ptr<SystemStates> m_systemStates;
    std::atomic<bool> m_rfOnInitialized{false};
    PublishHook m_funcPublishSetRfOn;
    PublishHook m_funcPublishBiasCurrCalExecute;
    PublishHook m_funcPublishSelectRfPathGroup;
    PublishHook m_funcPublishActivateMuteReady;
    LogbookWriter m_funcLogbookCustomer;
    LogbookWriter m_funcLogbookService;
    // Read without the RF-on lock by the mute logic and the accessors.
    std::atomic<StateRfOperate> m_stateRfOperate{StateRfOperate::off};
    // Armed by the interlock test under the RF-on lock, cleared by the ACB
    // input's thread without it.
    std::atomic<bool> m_interlockClosed{false};
    // Written under the RF-on lock, read by the probe readers without it.
    std::atomic<unsigned> m_selectedGroup{0};
    std::vector<DeviceAndNumber> m_presentGroups;
    mutable std::mutex m_rfOnMutex;
    // Guards the bracket count; the hooks run under it, so that one
    // thread's withdrawal and another's publication never interleave.
    mutable std::mutex m_publishMutex;
    // Open brackets; the system master's own hold until InitRfOn is one.
    mutable unsigned m_publishHolds = 1;
    mutable bool m_initialHoldReleased = false;
    std::unique_ptr<SystemMute> m_mute;
    // Over m_devices, which it keeps by reference.
    std::unique_ptr<SwitchControlService> m_switchControlService;
    SwitchControlConfigList m_switchControlConfigs;
};

} // namespace businesslogic::vtx

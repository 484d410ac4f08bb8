/*
 * Keeps the system's device list and turns its devices' groups and paths into system-wide lists,
 * which selections then index. Construction enters the local device first, representatives are
 * appended during start-up, and Init flattens the groups and connects path selections to the
 * switch-control service. Logbook entries from devices and from the system pass through one
 * function that logs them, stamps them once and hands them to the customer and service writers. A
 * counted bracket withdraws the published function nodes while an operation such as mute ready
 * runs. Null device entries are skipped throughout.
 */
#include "system/SystemMaster.h"

#include <cstdint>
#include <sstream>
#include <utility>

#include "BusinessLog.h"
#include "IBusiness.h"
#include "StatesSignals.h"
#include "device/DeviceMaster.h"
#include "device/DeviceMasterReq.h"
#include "device/ExceptionText.h"
#include "device/paths/IRfPathBaseCollection.h"
#include "helper/Out.h"
#include "helper/Texts.h"
#include "lgb/Entry.h"
#include "lgb/LogbookEntryCreator.h"
#include "lgb/code/Codes.h"
#include "switchControl/SwitchControlService.h"
#include "system/SystemMute.h"
#include "system/SystemStates.h"
#include "tarvel/system/Exception.h"

namespace businesslogic::vtx {

namespace {

constexpr char const* kId = "systemMaster";

void logSkipped(char const* operation)
{
    KX_BL_LOG(warning, operation << " device skipped (nullptr)");
}

} // namespace

lgb::code::Code getSystemOkLgbCode(bool ok)
{
    if (ok) {
        return lgb::code::I101();
    }
    return lgb::code::E100();
}

// Opening the bracket may call the hooks on this thread; the mutex is held only while the count
// changes, not for the bracket's whole life, so brackets of several threads can overlap.
SystemMaster::Unpub::Unpub(SystemMaster const& master) : m_master(master)
{
    m_master._publishHold();
}

SystemMaster::Unpub::~Unpub()
{
    m_master._publishRelease();
}

SystemMaster::SystemMaster(IBusiness& business, DeviceMaster& deviceMaster)
    : m_ifs(business), m_deviceMaster(deviceMaster)
{
    // Only the owning list is reserved; exceeding the reserve is harmless to references handed
    // out, because the list holds pointers and the representatives themselves do not move.
    m_deviceMasterReqs.reserve(ReservedDeviceMasterReqs);
    m_devices.push_back(&m_deviceMaster);
    m_states = std::make_unique<StatesSignals>();
    m_systemStates = std::make_unique<SystemStates>(kId, *m_states);
    m_mute = std::make_unique<SystemMute>(*this);
    // The service keeps a reference to the device list, not a copy, so representatives appended
    // later are visible to it as well.
    m_switchControlService = std::make_unique<SwitchControlService>(m_devices);
}

SystemMaster::~SystemMaster()
{
    // The local device master outlives this object: nothing of it may call
    // back into a destroyed system master.
    m_deviceMaster.SetFuncLogbook({});
    // Nor may a selection reach the switch-control service while it goes.
    for (DeviceMasterBase* device : m_devices) {
        // Representatives are covered too: they are owned members and still exist here, since a
        // destructor's body runs before its members are destroyed.
        if (device != nullptr) {
            device->OnSelectedChangedFunc({});
        }
    }
}

void SystemMaster::Init()
{
    ResetRfErrorLine();
    for (DeviceMasterBase* device : m_devices) {
        // Skipped without a log line here; the path loop below goes over the same list and logs
        // each null entry.
        if (device == nullptr) {
            continue;
        }
        // A group's index within its device is its position there.
        std::size_t const groups = device->RfPathGroupsBase().size();
        for (std::size_t number = 0; number < groups; ++number) {
            // A selection is a position in this flat list. If device 0 has two groups and device 1
            // has one, the entries are (0,0), (0,1), (1,0), and selection 2 means group 0 of
            // device 1. The order follows the device list, so changing the order in which
            // representatives are created changes what a persisted selection refers to.
            m_presentGroups.push_back(DeviceAndNumber{.device = device->Index(), .number = number});
        }
    }
    m_signals.presentRfPathGroups(m_presentGroups);

    std::vector<DeviceAndNumber> paths;
    for (DeviceMasterBase* device : m_devices) {
        if (device == nullptr) {
            logSkipped("Init");
            continue;
        }
        for (IDeviceRfPathBase* path : device->PathsBase().getAllBase()) {
            if (path == nullptr) {
                KX_BL_LOG(warning, "Init " << device->IdStr() << ": path skipped (nullptr)");
                continue;
            }
            // Paths carry their own index, unlike groups, so a skipped null path does not shift
            // the numbers of the paths after it.
            paths.push_back(DeviceAndNumber{.device = device->Index(), .number = path->Index()});
        }
    }
    m_signals.presentRfPaths(paths);

    RfOperateState(StateRfOperate::off);
    // With three groups, a stored selection of 3 falls back to 0 while 2 is kept. With no groups
    // at all the selection is also 0, which is still out of range, so readers have to check it
    // again.
    if (m_selectedGroup >= m_presentGroups.size()) {
        m_selectedGroup = 0;
    }
    for (DeviceMasterBase* device : m_devices) {
        if (device != nullptr) {
            // The external switches follow every path selection.
            device->OnSelectedChangedFunc([this](unsigned deviceNo, unsigned pathNo) {
                return m_switchControlService->SwitchesTryUpdate(deviceNo, pathNo);
            });
        }
    }
    try {
        m_switchControlService->Init(m_switchControlConfigs);
    } catch (...) {
        // The system starts without its switch units rather than not at all.
        KX_BL_LOG(error, "Init systemMaster switch control failed: " << currentExceptionText());
    }
}

void SystemMaster::InitStates()
{
    m_systemStates->InitWithDevices(m_devices);
}

void SystemMaster::InitLogbook()
{
    for (DeviceMasterBase* device : m_devices) {
        if (device != nullptr) {
            // The function captures this object. The destructor clears it only on the local device
            // master, because the representatives are destroyed together with this object.
            device->SetFuncLogbook([this](LogbookEntry const& entry) { AddLogbookEntry(entry); });
        }
    }
    LgbSystem(lgb::code::I20(), "");
}

DeviceMasterBase* SystemMaster::Device(unsigned index) const
{
    for (DeviceMasterBase* device : m_devices) {
        if (device == nullptr) {
            logSkipped("Device");
            continue;
        }
        if (device->Index() == index) {
            return device;
        }
    }
    KX_BL_LOG(warning, "Device deviceMaster." << index << " !found, returning 'nullptr'");
    return nullptr;
}

bool SystemMaster::DevicesReady() const
{
    // The local device is asked as well, and the first device that is not ready ends the test;
    // null entries do not count as unready.
    for (DeviceMasterBase* device : m_devices) {
        if (device == nullptr) {
            logSkipped("DevicesReady");
            continue;
        }
        if (!device->IsReady()) {
            return false;
        }
    }
    return true;
}

DeviceMasterReq& SystemMaster::DeviceMasterReqCreate(unsigned index)
{
    KX_BL_LOG(info, "DeviceMasterReqCreate in SystemMaster: " << index);
    // The representative lives on the heap, so the returned reference and the raw pointer in the
    // device list stay valid when either vector grows.
    auto& device = *m_deviceMasterReqs.emplace_back(std::make_unique<DeviceMasterReq>(index));
    // Appending may reallocate a list that other threads later read without a lock, so this
    // belongs to the single-threaded start-up, and before Init, which collects groups and paths
    // once.
    m_devices.push_back(&device);
    return device;
}

std::pair<DeviceMasterBase*, unsigned> SystemMaster::GetSelectedDeviceGroup() const
{
    // The atomic is read once, so that the range check and the indexing below use the same value
    // even if another thread changes the selection in between.
    unsigned const selected = m_selectedGroup;
    if (!checkIndex(std::string(kId) + ":GetSelectedDeviceGroup", selected, m_presentGroups)) {
        return {nullptr, 0};
    }
    auto const& entry = m_presentGroups[selected];
    auto const number = static_cast<unsigned>(entry.number);
    for (DeviceMasterBase* device : m_devices) {
        if (device == nullptr) {
            logSkipped("GetSelectedDeviceGroup");
            continue;
        }
        if (device->Index() == entry.device) {
            return {device, number};
        }
    }
    KX_BL_LOG(error, "GetSelectedDeviceGroup " << kId << " no deviceMaster instance for " << entry.device);
    // The group number is kept here although the device is null, so callers must test the pointer
    // and not the number.
    return {nullptr, number};
}

DeviceMasterBase* SystemMaster::GetSelectedDevice() const
{
    return GetSelectedDeviceGroup().first;
}

void SystemMaster::AddLogbookEntry(LogbookEntry const& entry) const
{
    // The process log gets the entry first, before either logbook decides whether to accept it.
    // Both logbooks then receive the same stamped copy, so their timestamps for one event agree.
    lgb::entryLog(entry);
    auto const stamped = lgb::LogbookEntryCreator::create(entry);
    AddLogbookEntryCustomer(stamped);
    AddLogbookEntryService(stamped);
}

void SystemMaster::AddLogbookEntryCustomer(tarvel::vop::vtx::logbook::Entry const& entry) const
{
    if (lgb::isServiceOnly(entry.value)) {
        return;
    }
    VExec<tarvel::vop::vtx::logbook::Entry>("AddLogbookEntryCustomer", m_funcLogbookCustomer, entry, {}, true);
}

void SystemMaster::AddLogbookEntryService(tarvel::vop::vtx::logbook::Entry const& entry) const
{
    // Only the combination is refused: a service-only entry needs a description, while an entry
    // meant for both logbooks passes with an empty one.
    if (lgb::isServiceOnly(entry.value) && entry.value.description.empty()) {
        std::ostringstream value;
        lgb::operator<<(value, entry.value);
        KX_BL_LOG(error, "AddLogbookEntryService service only with empty description: value: "
                             << value.str() << " - timestamp: sinceEpochInNs: " << entry.timestamp.sinceEpochInNs
                             << " - sinceStartUpInNs: " << entry.timestamp.sinceStartUpInNs
                             << " - localTimeOffset: " << entry.timestamp.localTimeOffset);
        return;
    }
    VExec<tarvel::vop::vtx::logbook::Entry>("AddLogbookEntryService", m_funcLogbookService, entry, {}, true);
}

void SystemMaster::LgbSystem(lgb::code::Code const& code, std::string const& text) const
{
    AddLogbookEntry(lgb::Entry(code, text));
}

void SystemMaster::LgbSystemService(lgb::code::ServiceCode const& code, std::string const& text) const
{
    AddLogbookEntry(lgb::Entry(code, text));
}

void SystemMaster::LgbDeviceLocal(lgb::code::Code const& code, std::string const& text) const
{
    lgb::Entry entry(code, text);
    // The index must be set before routing, because the copy that both logbooks receive is made
    // from this entry.
    entry.details.device = static_cast<std::int64_t>(m_deviceMaster.Index());
    AddLogbookEntry(entry);
}

void SystemMaster::LgbDeviceLocalService(lgb::code::ServiceCode const& code, std::string const& text) const
{
    lgb::Entry entry(code, text);
    entry.details.device = static_cast<std::int64_t>(m_deviceMaster.Index());
    lgb::entryLog(entry);
    AddLogbookEntry(entry);
}

void SystemMaster::Publish(bool publish) const
{
    struct Hook
    {
        char const* name;
        // A reference, so the stored functions are called in place and not copied; the table
        // exists only for the duration of the loop.
        PublishHook const& func;
    };
    for (auto const& [name, func] : {Hook{"setRfOn", m_funcPublishSetRfOn},
                                     Hook{"biasCurrCalExecute", m_funcPublishBiasCurrCalExecute},
                                     Hook{"selectRfPathGroup", m_funcPublishSelectRfPathGroup},
                                     Hook{"activateMuteReady", m_funcPublishActivateMuteReady}}) {
        if (!func) {
            continue;
        }
        // The brackets' ends run in destructors: nothing may pass.
        try {
            func(publish);
        } catch (...) {
            KX_BL_LOG(error, "Publish " << kId << ' ' << name << ' ' << publish << " failed: "
                                        << currentExceptionText());
        }
    }
}

void SystemMaster::_publishHold() const
{
    std::lock_guard lock(m_publishMutex);
    // The count starts at 1 for the initial hold, so an early bracket goes 1 to 2 and back to 1
    // without calling a hook. Once that hold is released, the outer bracket goes 0 to 1 and
    // withdraws, a nested one goes 1 to 2 and 2 to 1 silently, and the outer end, 1 to 0,
    // publishes.
    if (m_publishHolds++ == 0) {
        Publish(false);
    }
}

void SystemMaster::_publishRelease() const
{
    std::lock_guard lock(m_publishMutex);
    // Each release must match one hold: the count is unsigned, so an extra release at 0 would wrap
    // to a huge number and the nodes would not be published.
    if (--m_publishHolds == 0) {
        Publish(true);
    }
}

void SystemMaster::_releaseInitialHold() const
{
    {
        // The flag is tested and set under one lock, so repeated or concurrent calls drop the
        // initial hold just once. The inner scope ends before the release below, which locks the
        // same non-recursive mutex and would otherwise deadlock.
        std::lock_guard lock(m_publishMutex);
        if (m_initialHoldReleased) {
            return;
        }
        m_initialHoldReleased = true;
    }
    _publishRelease();
}

SystemMaster::ValueWithError SystemMaster::PdFwdProbeMvGet() const
{
    return PdProbeMvGet_([](DeviceMasterBase& device, unsigned group) { return device.PdFwdProbeMvGet(group); });
}

SystemMaster::ValueWithError SystemMaster::PdRflProbeMvGet() const
{
    return PdProbeMvGet_([](DeviceMasterBase& device, unsigned group) { return device.PdRflProbeMvGet(group); });
}

SystemMaster::ValueWithError SystemMaster::PdProbeMvGet_(ProbeReader const& func) const
{
    if (!func) {
        return {.value = 0.0, .errorMessage = "parameter 'func' is EMPTY"};
    }
    // One snapshot serves the check, the lookup and the error texts. With selection 3 and two
    // groups, the message says that 3 is out of range, is not < 2.
    unsigned const selected = m_selectedGroup;
    if (selected >= m_presentGroups.size()) {
        return {.value = 0.0,
                .errorMessage = createStr("'selectedRfPathGroup' (", selected, ") out of range, is not < ",
                                          m_presentGroups.size())};
    }
    auto const& entry = m_presentGroups[selected];
    try {
        DeviceMasterBase* device = Device(static_cast<unsigned>(entry.device));
        if (device == nullptr) {
            return {.value = 0.0,
                    .errorMessage = createStr("'device", entry.device, "', specified by 'selectedRfPathGroup' (",
                                              selected, "), doesn't exit")};
        }
        // The reader gets the group's index within its device, not the system-wide selection. A
        // tarvel exception it throws becomes the error text with value 0; other exception types
        // pass on to the caller.
        return {.value = func(*device, static_cast<unsigned>(entry.number)), .errorMessage = ""};
    } catch (tarvel::system::Exception const& e) {
        return {.value = 0.0, .errorMessage = tarvel::system::extractErrorMessage(e)};
    }
}

std::string SystemMaster::RfSampleTypeStr(RfSampleTypeSetting setting)
{
    return valueAndNameE(setting);
}

bool SystemMaster::ActivateMuteReady(bool on)
{
    // The result is computed while the nodes are withdrawn; the bracket's destructor publishes
    // them again on return or on an exception, unless another bracket is still open.
    Unpub unpub(*this);
    return m_mute->ActivateMuteReadyBySw(on);
}

void SystemMaster::ActivateMuteReadyByHw(bool on) const
{
    Unpub unpub(*this);
    m_mute->ActivateMuteReadyByHw(on);
}

void SystemMaster::Periodic() const
{
    // Opens no bracket itself, so a timer tick does not by this call withdraw and republish the
    // nodes.
    m_mute->Periodic();
}

} // namespace businesslogic::vtx

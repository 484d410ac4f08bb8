/*
 * Sets up a device with its system master for tests and puts recorders at its edges: two logbooks,
 * board outputs, publish hooks and remote devices. The constructor wires everything, optionally
 * initialises the system and finally clears the records, so a test starts with empty lists.
 * Callbacks capture this or point into the recorders, which therefore have to outlive the system
 * master.
 */
#include "kit/TestSystem.h"

#include <stdexcept>
#include <utility>

#include "businesslogic/vtx/StringUtils.h"
#include "device/DeviceMaster.h"
#include "device/DeviceMasterReq.h"
#include "device/paths/IDeviceRfPath.h"
#include "device/paths/IRfPathBaseCollection.h"
#include "helper/Texts.h"
#include "lgb/Entry.h"

namespace businesslogic::vtx::test {

SystemMaster::LogbookWriter RecordingLogbookWriter::writer()
{
    return [this](tarvel::vop::vtx::logbook::Entry const& entry) {
        // The thrower is copied under the lock but run without it, so it may itself use this
        // recorder. If it throws, the exception reaches whoever writes the entry, and the entry is
        // not stored.
        std::function<void()> thrower;
        {
            std::lock_guard lock(m_mutex);
            thrower = m_thrower;
        }
        if (thrower) {
            thrower();
        }
        std::lock_guard lock(m_mutex);
        m_entries.push_back(entry);
    };
}

void RecordingLogbookWriter::setThrower(std::function<void()> thrower)
{
    std::lock_guard lock(m_mutex);
    m_thrower = std::move(thrower);
}

std::vector<tarvel::vop::vtx::logbook::Entry> RecordingLogbookWriter::entries() const
{
    std::lock_guard lock(m_mutex);
    return m_entries;
}

std::vector<std::string> RecordingLogbookWriter::texts() const
{
    std::vector<std::string> texts;
    // Works on the copy from entries(), so the formatting is done without holding the mutex.
    for (auto const& entry : entries()) {
        texts.push_back(lgb::entryStr(entry.value));
    }
    return texts;
}

std::size_t RecordingLogbookWriter::count() const
{
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

void RecordingLogbookWriter::clear()
{
    std::lock_guard lock(m_mutex);
    m_entries.clear();
}

TestSystem::TestSystem(Options const& options) : device(options.type)
{
    acbOutFunctions.bind(acbOut);
    device.hw0.setAcbOut(acbOut);
    device.hw0.setAcbIn(acbIn);
    device.unit0.setLimitsOld(limitsOld);

    DeviceMaster& deviceMaster = local();
    // Gives each group a path of its own. With localGroups = 2, path 0 goes into group 0 and path
    // 1 into group 1. A path is created, equipped and initialised before its group is, because the
    // group refers to it by the index n.
    for (unsigned n = 0; n < options.localGroups; ++n) {
        IDeviceRfPath& path = *deviceMaster.PathCreate(n);
        device.equip(path);
        path.Init(deviceMaster.Type());
        deviceMaster.RfPathGroupCreate(n).InitRfPaths(deviceMaster.Paths().getAll(), {n});
    }

    SystemMaster& system = device.business.CreateSystemMaster();
    system.SetFuncLogbookCustomer(customer.writer());
    system.SetFuncLogbookService(service.writer());
    system.InitStates();
    for (unsigned index : options.remotes) {
        addRemote(index);
    }
    deviceMaster.InitLogbook();
    system.InitLogbook();
    system.SetFuncPublishSetRfOn([this](bool on) { _hook(createStr("setRfOn(", on, ")")); });
    system.SetFuncPublishBiasCurrCalExecute([this](bool on) { _hook(createStr("biasCurrCalExecute(", on, ")")); });
    system.SetFuncPublishSelectRfPathGroup([this](bool on) { _hook(createStr("selectRfPathGroup(", on, ")")); });
    system.SetFuncPublishActivateMuteReady([this](bool on) { _hook(createStr("activateMuteReady(", on, ")")); });
    if (options.init) {
        system.Init();
    }
    // Removes whatever the wiring and Init() above have recorded.
    clearRecords();
}

TestSystem::~TestSystem()
{
    // Members are destroyed only after this body, so the system master is released while the
    // recorders its callbacks use still exist.
    device.business.GetSystemMaster().reset();
}

DeviceMasterReq& TestSystem::remote(unsigned index)
{
    // The cast gives null both for a null pointer and for a device of another type, so either case
    // ends in the logic_error below.
    auto* found = dynamic_cast<DeviceMasterReq*>(master().Device(index));
    if (found == nullptr) {
        throw std::logic_error("TestSystem has no representative of device " + std::to_string(index));
    }
    return *found;
}

DeviceMasterReq& TestSystem::addRemote(unsigned index, unsigned groups, bool ready)
{
    DeviceMasterReq& req = master().DeviceMasterReqCreate(index);
    // Paths and groups are created in pairs with the same number; zero groups leaves the device
    // without any from here.
    for (unsigned n = 0; n < groups; ++n) {
        req.PathCreate(n);
        req.RfPathGroupCreate(n);
    }
    // The index is captured by value, so each remote device logs under its own number in the
    // shared remoteCalls.
    req.selectRfPathGroupFunc = [this, index](int deviceGroup, unsigned systemGroup) {
        return remoteCalls.call(index, "SelectRfPathGroup", createStr(deviceGroup, ", ", systemGroup));
    };
    req.setRfOnFunc = [this, index](bool on) { return remoteCalls.call(index, "SetRfOn", createStr(on)); };
    req.activateMuteReadyFunc = [this, index](bool on) {
        return remoteCalls.call(index, "ActivateMuteReady", createStr(on));
    };
    req.SetRfSampleType([this, index](DeviceMasterReq::RfSampleTypeSetting setting) {
        remoteCalls.call(index, "SetRfSampleType", fixedText<DeviceMasterReq::RfSampleTypeSetting, 3>(setting));
    });
    req.PdFwdProbeMvGet([this, index](unsigned group) {
        remoteCalls.call(index, "PdFwdProbeMvGet", createStr(group));
        // The value encodes who was asked: device 2 with group 1 gives 201 here and 401 for the
        // reflected probe below.
        return 100.0 * index + group;
    });
    req.PdRflProbeMvGet([this, index](unsigned group) {
        remoteCalls.call(index, "PdRflProbeMvGet", createStr(group));
        return 200.0 * index + group;
    });
    // With ready false neither notification is made, and a test can trigger them itself at a
    // chosen moment.
    if (ready) {
        req.OnPublishedSelection();
        req.OnPublishedSetRfOn();
    }
    return req;
}

IDeviceRfPath& TestSystem::localPath(unsigned n)
{
    // The number is a position among the local paths, and at() throws if there is no such path.
    return *local().Paths().getAll().at(n);
}

std::vector<std::string> TestSystem::hookCalls() const
{
    std::lock_guard lock(m_mutex);
    return m_hookCalls;
}

void TestSystem::_hook(std::string call)
{
    std::lock_guard lock(m_mutex);
    m_hookCalls.push_back(std::move(call));
}

void TestSystem::clearRecords()
{
    {
        // The mutex covers only the hook calls and is released before the other recorders are
        // cleared. The clearing is therefore not one atomic step, and an entry arriving meanwhile
        // can survive it.
        std::lock_guard lock(m_mutex);
        m_hookCalls.clear();
    }
    customer.clear();
    service.clear();
    acbOutFunctions.clear();
    acbIn.resetRfOnForInterlock = 0;
    remoteCalls.clear();
    device.log().clear();
    device.unit0.clearCalls();
}

} // namespace businesslogic::vtx::test

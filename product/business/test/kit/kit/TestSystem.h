#pragma once

// A system for the system master's tests: the test business's real system
// master over the kit's test device (unit 0 a test unit with its parts, a
// real device master with configured paths and groups), the unit's real ACB
// views (outputs over recording functions, inputs that count the dropped
// automatic restarts), representatives of other devices whose functions
// record into one call log and answer as it is scripted, recording logbook
// writers and publish hooks.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "TarvelVop/converter/vtx/enums/TypeUnit.h"
#include "TarvelVop/converter/vtx/logbook/Entry.h"
#include "kit/AcbRecorders.h"
#include "kit/TestDevice.h"
#include "kit/UnitCallLog.h"
#include "system/SystemMaster.h"
#include "unit/hw/AcbIn.h"
#include "unit/hw/AcbOut.h"

namespace businesslogic::vtx {
class DeviceMasterReq;
}

namespace businesslogic::vtx::test {

/// A logbook writer that records every entry; optionally it throws instead.
/// Any thread.
class RecordingLogbookWriter
{
public:
    RecordingLogbookWriter() = default;
    RecordingLogbookWriter(RecordingLogbookWriter const&) = delete;
    RecordingLogbookWriter& operator=(RecordingLogbookWriter const&) = delete;

    /// Records into this object, which must outlive the writer.
    SystemMaster::LogbookWriter writer();
    /// Called for each entry before it is recorded; meant to throw.
    void setThrower(std::function<void()> thrower);

    std::vector<tarvel::vop::vtx::logbook::Entry> entries() const;
    /// As lgb::entryStr writes them: "I229", "E \"RfOn on failed: x\"".
    std::vector<std::string> texts() const;
    std::size_t count() const;
    void clear();

private:
    // Guards m_entries and m_thrower.
    mutable std::mutex m_mutex;
    std::vector<tarvel::vop::vtx::logbook::Entry> m_entries;
    std::function<void()> m_thrower;
};

/// The ACB inputs counting the drops of a pending automatic RF restart.
class CountingAcbIn : public AcbIn
{
public:
    using AcbIn::AcbIn;

    void ResetRfOnForInterlock() override
    {
        ++resetRfOnForInterlock;
        AcbIn::ResetRfOnForInterlock();
    }

    std::atomic<unsigned> resetRfOnForInterlock{0};
};

/// One test at a time; the recorders answer from any thread.
class TestSystem
{
public:
    using TypeUnit = tarvel::vop::vtx::enums::TypeUnit;

    struct Options
    {
        TypeUnit type = TypeUnit::VTA930FG50;
        /// Group n of the local device holds its path n, configured for
        /// the type.
        unsigned localGroups = 1;
        /// Representatives of these devices, one group and one path each,
        /// ready.
        std::vector<unsigned> remotes{};
        /// Whether the system master's Init runs.
        bool init = true;
    };

    /// The local device and the system master, created and initialised as
    /// the business process does before start: writers, InitStates, the
    /// representatives, InitLogbook, hooks, Init. The logs and records are
    /// cleared afterwards.
    explicit TestSystem(Options const& options);
    TestSystem() : TestSystem(Options{}) {}
    /// The system master first, then the device.
    ~TestSystem();

    TestSystem(TestSystem const&) = delete;
    TestSystem& operator=(TestSystem const&) = delete;

    SystemMaster& master() { return device.business.GetSystemMaster().value(); }
    DeviceMaster& local() { return device.master(); }
    /// The representative of device `index`.
    DeviceMasterReq& remote(unsigned index);
    /// A representative of device `index` with `groups` groups, one path
    /// each, and recording functions; ready when `ready`. Its calls go to
    /// remoteCalls under the device index: "SetRfOn(true)",
    /// "SelectRfPathGroup(-1, 0)", "ActivateMuteReady(false)",
    /// "SetRfSampleType(reflected)", "PdFwdProbeMvGet(0)" (answers 100 times
    /// the index plus the group), "PdRflProbeMvGet(0)" (200 times ...).
    DeviceMasterReq& addRemote(unsigned index, unsigned groups = 1, bool ready = true);
    /// The local path of group `n`.
    IDeviceRfPath& localPath(unsigned n);

    /// "setRfOn(false)", "activateMuteReady(true)", ... in call order.
    std::vector<std::string> hookCalls() const;
    /// Clears the writers, hooks, ACB and call logs and the unit's calls.
    void clearRecords();

    TestDevice device;
    RecordingLimitsOld limitsOld;
    RecordingAcbOutFunctions acbOutFunctions;
    AcbOut acbOut{device.business.time().sleepFunction()};
    CountingAcbIn acbIn{device.business};
    UnitCallLog remoteCalls;
    RecordingLogbookWriter customer;
    RecordingLogbookWriter service;

private:
    void _hook(std::string call);

    // Guards m_hookCalls.
    mutable std::mutex m_mutex;
    std::vector<std::string> m_hookCalls;
};

} // namespace businesslogic::vtx::test

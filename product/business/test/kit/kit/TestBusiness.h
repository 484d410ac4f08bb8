#pragma once

// A business object for tests of the objects below it: the unit handed in,
// the test settings, sleep on the kit's stepped clock, a real system
// configuration and system access, and a real device master, whose
// representatives of other units come from a test unit factory over the
// business's unit call log, and on request a real system master over that
// device master.

#include <mutex>
#include <string>
#include <vector>

#include "IBusiness.h"
#include "SysAccess.h"
#include "SystemConfig.h"
#include "device/DeviceMaster.h"
#include "system/SystemMaster.h"
#include "kit/ManualTime.h"
#include "kit/TestSettings.h"
#include "kit/TestUnitReq.h"
#include "kit/UnitCallLog.h"

namespace businesslogic::vtx::test {

/// Any thread, as IBusiness; set the unit before the objects under test
/// run.
class TestBusiness : public IBusiness
{
public:
    /// Without a unit: GetUnit throws std::logic_error until setUnit. A
    /// unit is usually built with this business, so it comes afterwards.
    TestBusiness();
    /// `unit` must outlive this object.
    explicit TestBusiness(IUnit& unit);

    TestBusiness(TestBusiness const&) = delete;
    TestBusiness& operator=(TestBusiness const&) = delete;

    void setUnit(IUnit& unit);
    /// Sleep waits through `sleep` instead of advancing the stepped clock
    /// (the unit rig moves its simulator with the clock); empty: the
    /// stepped clock again.
    void setSleepFunction(ManualTime::SleepFunction sleep);

    TestSettings& settings() { return m_settings; }
    /// The stepped clock that Sleep advances and the sleeps it recorded.
    ManualTime& time() { return m_time; }
    /// The calls of the start-up operations, oldest first: "ConfigureRfPathHw(2)",
    /// "init()", "InitLogbook()", "start(last, true)", "checkMeasuredValues()".
    std::vector<std::string> calls() const;
    /// The call log of the units the device master's factory makes.
    UnitCallLog& unitCalls() { return m_unitCalls; }
    /// The factory that makes the device master's representatives.
    TestUnitFactory& unitFactory() { return m_unitFactory; }
    /// The factory the next CreateDeviceMaster hands the device master
    /// instead of the test unit factory; null: that one again. `factory`
    /// must outlive the device master.
    void setUnitFactory(IUnitFactory const* factory);

    /// Destroys the system master held, then builds a new one in place over
    /// the device master (std::bad_optional_access without one).
    SystemMaster& CreateSystemMaster() override;
    std::optional<SystemMaster>& GetSystemMaster() override;
    std::optional<SystemMaster> const& GetSystemMaster() const override;
    /// Destroys the system master (it refers to the device master) and the
    /// device master held, then builds a new device master in place with
    /// the test unit factory (it needs the unit).
    DeviceMaster& CreateDeviceMaster(unsigned deviceIndex) override;
    std::optional<DeviceMaster>& GetDeviceMaster() override;
    std::optional<DeviceMaster> const& GetDeviceMaster() const override;
    void ConfigureRfPathHw(unsigned pathIndex) override;
    void init() override;
    void InitLogbook() override;
    void start(tarvel::vop::vtx::enums::AutomaticRfOn automaticRfOn, bool lastRfOn) override;
    void checkMeasuredValues() override;
    /// Logs as the business object does ("Sleep 100ms") and advances the
    /// stepped clock instead of blocking (or calls the sleep function set).
    void Sleep(std::chrono::milliseconds const& duration, bool logInfo) const override;
    ISystemUnitSettings& GetSystemUnitSettings() const override;
    IUnit& GetUnit() const override;
    SystemConfig& GetSystemConfig() const override;
    SysAccess& GetSysAccess() const override;

private:
    void _record(std::string call);

    ManualTime m_time;
    // The getters are const but hand out the objects for change, as the
    // business object does.
    mutable TestSettings m_settings;
    mutable SystemConfig m_systemConfig;
    mutable SysAccess m_sysAccess;
    // Guards m_unit, m_calls and m_sleep.
    mutable std::mutex m_mutex;
    IUnit* m_unit = nullptr;
    std::vector<std::string> m_calls;
    ManualTime::SleepFunction m_sleep;
    UnitCallLog m_unitCalls;
    TestUnitFactory m_unitFactory{m_unitCalls};
    IUnitFactory const* m_otherUnitFactory = nullptr;
    // Destroyed before the units and parts, while the factory's log still
    // exists.
    std::optional<DeviceMaster> m_deviceMaster;
    // Last: destroyed first, before the device master it refers to.
    std::optional<SystemMaster> m_systemMaster;
};

} // namespace businesslogic::vtx::test

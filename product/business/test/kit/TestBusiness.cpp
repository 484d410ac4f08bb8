/*
 * A business object for tests that holds real device and system masters, settings and access
 * objects, but merely records calls such as init() and start(). CreateDeviceMaster has to come
 * before CreateSystemMaster, which builds on its result. Sleep goes to a function set by the test
 * or else to the manual time, so it does not wait for real. The unit is supplied from outside and
 * not owned.
 */
#include "kit/TestBusiness.h"

#include <stdexcept>
#include <utility>

#include "BusinessLog.h"
#include "TarvelVop/detail/Enumeration.h"

namespace businesslogic::vtx::test {

TestBusiness::TestBusiness() : m_settings(*this) {}

TestBusiness::TestBusiness(IUnit& unit) : TestBusiness()
{
    m_unit = &unit;
}

void TestBusiness::setUnit(IUnit& unit)
{
    std::lock_guard lock(m_mutex);
    m_unit = &unit;
}

std::vector<std::string> TestBusiness::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

void TestBusiness::_record(std::string call)
{
    std::lock_guard lock(m_mutex);
    m_calls.push_back(std::move(call));
}

SystemMaster& TestBusiness::CreateSystemMaster()
{
    m_systemMaster.reset();
    // value() throws std::bad_optional_access if no DeviceMaster exists yet.
    return m_systemMaster.emplace(*this, m_deviceMaster.value());
}

std::optional<SystemMaster>& TestBusiness::GetSystemMaster()
{
    return m_systemMaster;
}

std::optional<SystemMaster> const& TestBusiness::GetSystemMaster() const
{
    return m_systemMaster;
}

DeviceMaster& TestBusiness::CreateDeviceMaster(unsigned deviceIndex)
{
    // The SystemMaster was built with a reference to the DeviceMaster, so it has to go first.
    m_systemMaster.reset();
    m_deviceMaster.reset();
    // A factory set by the test takes precedence; null means the built-in one.
    IUnitFactory const& factory = m_otherUnitFactory != nullptr ? *m_otherUnitFactory : m_unitFactory;
    return m_deviceMaster.emplace(deviceIndex, *this, factory);
}

void TestBusiness::setUnitFactory(IUnitFactory const* factory)
{
    // Kept as a plain pointer, so the caller keeps the factory alive. It takes effect at the next
    // CreateDeviceMaster, not for an existing DeviceMaster.
    m_otherUnitFactory = factory;
}

std::optional<DeviceMaster>& TestBusiness::GetDeviceMaster()
{
    return m_deviceMaster;
}

std::optional<DeviceMaster> const& TestBusiness::GetDeviceMaster() const
{
    return m_deviceMaster;
}

void TestBusiness::ConfigureRfPathHw(unsigned pathIndex)
{
    _record("ConfigureRfPathHw(" + std::to_string(pathIndex) + ")");
}

void TestBusiness::init()
{
    _record("init()");
}

void TestBusiness::InitLogbook()
{
    _record("InitLogbook()");
}

void TestBusiness::start(tarvel::vop::vtx::enums::AutomaticRfOn automaticRfOn, bool lastRfOn)
{
    // A value without a text is recorded as an empty string, giving for example "start(, true)".
    _record("start(" + std::string(tarvel::vop::detail::enumText(automaticRfOn).value_or("")) + ", " +
            (lastRfOn ? "true" : "false") + ")");
}

void TestBusiness::checkMeasuredValues()
{
    _record("checkMeasuredValues()");
}

void TestBusiness::Sleep(std::chrono::milliseconds const& duration, bool logInfo) const
{
    if (logInfo) {
        KX_BL_LOG(info, "Sleep " << duration.count() << "ms");
    } else {
        KX_BL_LOG(debug, "Sleep " << duration.count() << "ms");
    }
    // Copied under the lock and called without it, because the function may come back to this
    // object, for example through calls(), which locks the same mutex.
    ManualTime::SleepFunction sleep;
    {
        std::lock_guard lock(m_mutex);
        sleep = m_sleep;
    }
    if (sleep) {
        sleep(duration);
    } else {
        m_time.sleeper()(duration);
    }
}

void TestBusiness::setSleepFunction(ManualTime::SleepFunction sleep)
{
    std::lock_guard lock(m_mutex);
    // An empty function returns to the sleeper of the manual time.
    m_sleep = std::move(sleep);
}

ISystemUnitSettings& TestBusiness::GetSystemUnitSettings() const
{
    return m_settings;
}

IUnit& TestBusiness::GetUnit() const
{
    std::lock_guard lock(m_mutex);
    if (m_unit == nullptr) {
        // Reported as an error of the test's setup, as there is no default unit to fall back on.
        throw std::logic_error("TestBusiness holds no IUnit: call setUnit first");
    }
    return *m_unit;
}

SystemConfig& TestBusiness::GetSystemConfig() const
{
    return m_systemConfig;
}

SysAccess& TestBusiness::GetSysAccess() const
{
    return m_sysAccess;
}

} // namespace businesslogic::vtx::test

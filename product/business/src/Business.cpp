#include "Business.h"

#include <string_view>
#include <utility>

#include "BusinessLog.h"
#include "SysAccess.h"
#include "SystemConfig.h"
#include "SystemUnitSettings.h"
#include "TarvelVop/detail/Enumeration.h"
#include "businesslogic/vtx/hw/HardwareFactory.h"
#include "config/ConfigPath.h"
#include "connection/IDeviceConnections.h"
#include "device/ExceptionText.h"
#include "device/paths/IDeviceRfPath.h"
#include "device/paths/IRfPathBaseCollection.h"
#include "helper/Out.h"
#include "helper/PushValueConnector.h"
#include "helper/Sleeper.h"
#include "tarvel/system/PeriodicTimer.h"
#include "unit/IUnit.h"
#include "unit/UnitFactory.h"
#include "unit/hw/IUnitHw.h"
#include "unit/limits/old/ILimitsOld.h"

namespace businesslogic::vtx {

namespace {

/// One more than the highest device index.
constexpr unsigned kNoDevice = 32;

} // namespace

unsigned getDeviceIndex(std::optional<DeviceMaster> const& deviceMaster)
{
    return deviceMaster ? deviceMaster->Index() : kNoDevice;
}

// The factory object is a temporary of the delegation: it lives while the
// unit is built and no longer.
Business::Business() : Business(std::make_unique<helper::Sleeper>(), hw::HardwareFactory{})
{
}

Business::Business(std::unique_ptr<helper::ISleeper> sleeper, hw::HardwareFactory const& hardwareFactory)
    : Business(std::move(sleeper), hardwareFactory, std::make_unique<UnitFactory>())
{
}

Business::Business(std::unique_ptr<helper::ISleeper> sleeper, hw::HardwareFactory const& hardwareFactory,
                   std::unique_ptr<IUnitFactory> unitFactory)
    : m_sleeper(std::move(sleeper)),
      m_unitFactory(std::move(unitFactory)),
      m_systemUnitSettings(std::make_unique<SystemUnitSettings>(*this))
{
    // The unit asks for its device index at each use, so it follows a
    // device master created later.
    m_unit = m_unitFactory->createUnit(
        *this, *m_systemUnitSettings, [this] { return getDeviceIndex(m_deviceMaster); }, hardwareFactory, {});
    m_systemConfig = std::make_unique<SystemConfig>();
    m_sysAccess = std::make_unique<SysAccess>();
    m_periodicTimer = std::make_unique<tarvel::system::PeriodicTimer>(static_cast<unsigned>(Period.count()),
                                                                       [this] { _periodic(); });
}

Business::~Business()
{
    // The checks and the timer reach the unit and the masters: they end
    // first, the connector before the timer as it waits for running checks.
    m_pushValueConnector.reset();
    m_periodicTimer.reset();
    m_sysAccess.reset();
    m_systemConfig.reset();
    // A delayed interlock evaluation of the device's supervision calls the
    // unit's SetError: none may run once the unit is gone.
    if (m_deviceMaster) {
        m_deviceMaster->connections().stop();
    }
    m_unit.reset();
    // The system master refers to the device master: it goes first.
    m_systemMaster.reset();
    m_deviceMaster.reset();
}

SystemMaster& Business::CreateSystemMaster()
{
    KX_BL_LOG(info, "CreateSystemMaster ");
    DeviceMaster& deviceMaster = m_deviceMaster.value();
    m_systemMaster.reset();
    return m_systemMaster.emplace(*this, deviceMaster);
}

DeviceMaster& Business::CreateDeviceMaster(unsigned deviceIndex)
{
    KX_BL_LOG(info, "CreateDeviceMaster " << deviceIndex);
    // A system master left over would keep a reference to the destroyed
    // device master.
    m_systemMaster.reset();
    m_deviceMaster.reset();
    return m_deviceMaster.emplace(deviceIndex, *this, *m_unitFactory);
}

void Business::ConfigureRfPathHw(unsigned pathIndex)
{
    KX_BL_LOG(info, "ConfigureRfPathHw " << pathIndex);
    if (!m_deviceMaster) {
        KX_BL_LOG(error, "ConfigureRfPathHw " << pathIndex << " no deviceMaster");
        return;
    }
    std::vector<IDeviceRfPath*>& paths = m_deviceMaster->Paths().getAll();
    if (!checkIndex("ConfigureRfPathHw", pathIndex, paths)) {
        return;
    }
    ConfigPath(*paths[pathIndex]).setDefault(m_unit->GetType());
}

void Business::init()
{
    m_unit->Init();
    m_unit->limitsOld().Init(*this);
    if (m_deviceMaster) {
        auto const deviceType = m_deviceMaster->Init();
        for (IDeviceRfPath* path : m_deviceMaster->Paths().getAll()) {
            path->Init(deviceType);
        }
    }
    if (m_systemMaster) {
        m_systemMaster->Init();
    }
    // The old connector goes before the new one registers: its withdrawal
    // would replace the new one's callback.
    m_pushValueConnector.reset();
    m_pushValueConnector = std::make_unique<helper::PushValueConnector>(m_unit->hw().hwDriver(), *this);
}

void Business::InitLogbook()
{
    if (m_systemMaster) {
        m_systemMaster->InitLogbook();
    }
    if (m_deviceMaster) {
        m_deviceMaster->InitLogbook();
    }
}

void Business::start(tarvel::vop::vtx::enums::AutomaticRfOn automaticRfOn, bool lastRfOn)
{
    using tarvel::vop::vtx::enums::AutomaticRfOn;
    m_unit->start();
    m_periodicTimer->start(false);
    KX_BL_LOG(info, "start automaticRfOn=\""
                        << tarvel::vop::detail::enumText(automaticRfOn).value_or(std::string_view{})
                        << "\" lastRfOn=" << lastRfOn);
    bool const rfOn = automaticRfOn == AutomaticRfOn::on || (automaticRfOn == AutomaticRfOn::last && lastRfOn);
    if (m_systemMaster) {
        m_systemMaster->InitRfOn(rfOn);
    }
    m_started = true;
}

void Business::_periodic()
{
    // An exception leaving the timer's call would stop the process; the
    // system master's retry still runs after a failing unit.
    try {
        m_unit->Periodic();
    } catch (...) {
        KX_BL_LOG_1MIN(error, "Periodic unit failed: " << currentExceptionText());
    }
    if (m_systemMaster) {
        try {
            m_systemMaster->Periodic();
        } catch (...) {
            KX_BL_LOG_1MIN(error, "Periodic systemMaster failed: " << currentExceptionText());
        }
    }
}

void Business::checkMeasuredValues()
{
    if (!m_started) {
        return;
    }
    m_unit->limitsOld().checkMeasuredValues();
}

void Business::Sleep(std::chrono::milliseconds const& duration, bool logInfo) const
{
    if (logInfo) {
        KX_BL_LOG(info, "Sleep " << duration.count() << "ms");
    } else {
        KX_BL_LOG(debug, "Sleep " << duration.count() << "ms");
    }
    (*m_sleeper)(duration);
}

ISystemUnitSettings& Business::GetSystemUnitSettings() const
{
    return *m_systemUnitSettings;
}

} // namespace businesslogic::vtx

#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include "TarvelVop/converter/vtx/structs/PdProbes.h"
#include "TarvelVop/converter/vtx/structs/Power.h"
#include "TarvelVop/converter/vtx/structs/UnitBusModule.h"
#include "businesslogic/vtx/hw/BusModule.h"
#include "device/DeviceUnits.h"
#include "tarvel/system/ConnectionGuard.h"

namespace businesslogic::vtx {

class IDeviceRfPath;
class IDeviceRfPathCollection;
class IPd;
class IUnit;
struct DeviceRfPathSignals;
struct UnitBusModule;

/// Forward and reflected power of every selected RF path of the local
/// device at the path's active detector, in whole watts, with the VSWR
/// text; published in the path's values forwardPower, reflectedPower (on
/// every run) and vswr (on change). Runs are started by events, never by
/// polling: a new probe reading of a path's detector, a change of a path's
/// selection, a change of the local unit's RF-operate state.
///
/// Threads: a run happens on the thread of its trigger (the detectors'
/// receive thread, the selecting thread, the RF sequence) under the run
/// mutex, which is not recursive and is held while the path values signal
/// their subscribers: no subscriber may start a run on the same thread. A
/// run reads only stored values; it never commands hardware or waits for
/// it. Every log line begins "<device>.PwrMsmt: <operation> ".
class PowerMeasurement
{
public:
    using Power = tarvel::vop::vtx::structs::Power;
    using ErrorFunction = std::function<void(std::string)>;

    /// `units` and `paths` belong to the device master and must outlive
    /// this object.
    PowerMeasurement(std::string const& deviceName, DeviceUnits const& units, IDeviceRfPathCollection& paths);
    ~PowerMeasurement();

    PowerMeasurement(PowerMeasurement const&) = delete;
    PowerMeasurement& operator=(PowerMeasurement const&) = delete;

    /// Connects to the paths' detectors, the local unit's RF-operate state
    /// and the paths' selection, as they are now (later ones are not).
    void init();
    /// Disconnects everything init connected.
    void stop();
    /// Receives the text of every error report; replaces the former one.
    void onErrorFuncSet(ErrorFunction function);
    std::string const& name() const { return m_name; }

    /// One run over all paths.
    void executeAllPaths();
    /// A selected path is measured (zero while RF is not on) and published;
    /// an unselected one keeps its values.
    void executePath(IDeviceRfPath& path);
    void executePathWithPwr(IDeviceRfPath& path, Power& forward, Power& reflected);
    void executeOnUnit(IUnitBase& unit, hw::BusModule const& address, Power& forward, Power& reflected);
    double powerForwardDbm(IUnitBase& unit, hw::BusModule const& address);
    double powerReflectedDbm(IUnitBase& unit, hw::BusModule const& address);
    double powerXxxDbm(IUnitBase& unit, hw::BusModule const& address,
                       std::function<double(tarvel::vop::vtx::structs::PdProbes const&)> const& getValueFunc);
    void setValues(DeviceRfPathSignals& signals, Power const& forward, Power const& reflected);
    /// The VSWR text of the whole watts: "---" below 35 dBm forward or when
    /// the reflected power is not below the forward power.
    std::string vswr(double forwardDbm, double forwardWatt, double reflectedWatt) const;
    /// Unit 0 of the map, kept once found; null while the map is empty.
    IUnit* localUnit();
    /// The detector at `address`; null (an error report for a missing unit)
    /// when there is none.
    IPd* getPdFromUnit(UnitBusModule const& address);

private:
    void connectProbeXxDbm();
    void connectStateRfOperate();
    void connectRfPathesSelected();
    /// The error line and the error function with `text`.
    void _errorReport(char const* operation, std::string const& text);

    std::string const m_name;
    DeviceUnits const& m_units;
    std::atomic<IUnit*> m_localUnit{nullptr};
    IDeviceRfPathCollection& m_paths;
    // Guards m_errorFunction, which start-up may replace while a run reports.
    std::mutex m_errorMutex;
    ErrorFunction m_errorFunction;
    // Held for a whole run.
    std::mutex m_runMutex;
    // Last: its slots use the members above.
    tarvel::system::ConnectionGuard m_connections;
};

/// "---" below 1 (and for not a number), "> 10:1" above 10, else the value
/// in the default notation and ":1" ("1.5:1").
std::string getVswrStr(double vswr);
/// To the nearest multiple of 0.5, halves away from zero.
double roundToOneDigit0p5Steps(double value);
/// unit < 32, bus < 2 and module < 2, tested on the 64-bit fields.
bool isValidAddress(tarvel::vop::vtx::structs::UnitBusModule const& address);

} // namespace businesslogic::vtx

#pragma once

#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "TarvelVop/converter/vtx/enums/RfSampleTypeSetting.h"
#include "TarvelVop/converter/vtx/enums/TypeDevice.h"
#include "TarvelVop/converter/vtx/structs/ValueDecimalWithErrorMessage.h"
#include "TarvelVop/converter/vtx/structs/ValueUnsignedWithErrorMessage.h"
#include "device/DeviceMasterBase.h"
#include "device/DeviceUnits.h"
#include "device/paths/IDeviceRfPath.h"
#include "device/paths/DeviceRfPathGroup.h"
#include "lgb/code/Code.h"
#include "tarvel/system/ConnectionGuard.h"

namespace businesslogic::vtx {

class DeviceConnections;
class DeviceRfPathCollection;
class DeviceStates;
class DeviceSwCtrlSwCfg;
class DeviceSwPrtSwCfg;
class DeviceTypeplate;
class FirmwareChecker;
class IBusiness;
class IDeviceConnections;
class IDeviceRfPathCollection;
class IFirmwareChecker;
class IUnitFactory;
class IUnitReq;
class PowerMeasurement;
class SwitchPortService;
struct DeviceMasterSignals;

/// The business logic of one amplifier device, held by the business process
/// of the device's unit 0: it owns the device's signals, states, type plate,
/// power measurement, RF paths and path groups, switch configurations, the
/// supervision of its units' connections and firmware, and the
/// representatives of the units that run in other processes. Unit 0 of its
/// unit map is the process's own unit.
///
/// Threads: the business process builds it, creates the representatives,
/// paths and groups and initialises it one call at a time; afterwards the
/// unit map, the path collection and the group vector are only read (no
/// lock), and the operations come from the system master and the adapters'
/// callbacks. The RF mutex serialises RF switching against the paths'
/// hardware-changing setters. The object never moves (the unit map is
/// handed out by reference).
class DeviceMaster : public DeviceMasterBase
{
public:
    using TypeDevice = tarvel::vop::vtx::enums::TypeDevice;
    using RfSampleTypeSetting = tarvel::vop::vtx::enums::RfSampleTypeSetting;

    /// The groups keep their addresses up to this many.
    static constexpr std::size_t MaxRfPathGroups = 32;
    /// The device group index that selects no group.
    static constexpr int UnselectIndex = -1;
    static std::string ElevenHyphens();
    /// The stored name of type that asks InitNameOfType to derive the name.
    static std::string DefaultNameOfType();

    /// Builds every owned object and enters the business object's unit as
    /// unit 0; `unitFactory` makes the representatives and must outlive
    /// the device master. Exceptions of the parts pass to the caller.
    DeviceMaster(unsigned index, IBusiness& business, IUnitFactory const& unitFactory);
    /// Ends the interlock connections first, then the parts in reverse.
    ~DeviceMaster() override;

    DeviceMaster(DeviceMaster const&) = delete;
    DeviceMaster& operator=(DeviceMaster const&) = delete;

    /// The states over the units, the type and its signal, the name of type,
    /// the power measurement and the interlock supervision. Throws
    /// std::out_of_range when the own unit's type makes no device.
    TypeDevice Init();
    /// Every unit in the map sends its logbook entries through this device.
    void InitLogbook();
    /// Creates, owns and enters the representative of unit `unitNo`; an
    /// entry already in the map for that number stays. Throws
    /// std::out_of_range without unit 0.
    IUnitReq& CreateUnitReq(unsigned unitNo);
    /// The unit or null (with an error line).
    IUnitBase* GetUnit(unsigned unitNo) const;
    /// The unit map itself, for reading.
    DeviceUnits const& Units() const { return m_units; }
    /// Always 1.
    unsigned NoOfUnits() const override { return 1; }

    /// A new path owned by the collection, its selection approved by the
    /// selection-changed function.
    IDeviceRfPath* PathCreate(unsigned pathNo) override;
    /// Appends a group. Throws tarvel::system::RuntimeError (with an error
    /// line) when MaxRfPathGroups exist already: more would move the groups.
    DeviceRfPathGroup& RfPathGroupCreate(unsigned groupNo);
    std::vector<DeviceRfPathGroup>& RfPathGroups() { return m_rfPathGroups; }
    std::vector<DeviceRfPathGroup> const& RfPathGroups() const { return m_rfPathGroups; }
    std::vector<DeviceRfPathGroupBase*> RfPathGroupsBase() override;
    IDeviceRfPathCollection& Paths();
    IDeviceRfPathCollection const& Paths() const;
    IRfPathBaseCollection& PathsBase() override;
    DeviceSwCtrlSwCfgBase& SwCtrlSwCfg() override;
    DeviceSwPrtSwCfgBase& SwPrtSwCfg() override;
    DeviceMasterSignals& signals() { return *m_signals; }
    DeviceTypeplate& Typeplate() { return *m_typeplate; }
    IDeviceConnections& connections();
    IFirmwareChecker& versionCheck();
    PowerMeasurement& PowerMeasurementGet() { return *m_powerMeasurement; }

    /// The device type of the own unit's type; std::out_of_range for a type
    /// that makes no device.
    TypeDevice Type() const;
    /// The type's text in double quotes ("undefined" for the undefined type,
    /// nothing between the quotes outside the enumeration).
    static std::string TypeStr(TypeDevice type);
    std::string TypeStr() const;
    void PushLogbookEntry(lgb::code::Code const& code) const;

    /// The stored name of type, given by the adapters before Init.
    void SetNameOfType(std::string const& name);
    /// Raises nameOfType: the stored name, or for the default name and a
    /// defined type the type's text brought to eleven characters.
    void InitNameOfType(TypeDevice type);

    /// Held for a whole RF switching and by the paths' setters that change
    /// hardware; not recursive.
    std::mutex& RfOnMutex() const { return m_rfOnMutex; }

    // Operations of the device (see the implementation file for each).
    bool SetRfOn(bool on) override;
    bool SelectRfPathGroup(int deviceGroup, unsigned systemGroup) const override;
    bool ActivateMuteReady(bool on) const override;
    void SetRfSampleType(RfSampleTypeSetting setting) const override;
    /// "1(reflected)".
    static std::string RfSampleTypeStr(RfSampleTypeSetting setting);
    double PdFwdProbeMvGet(unsigned group) override;
    double PdRflProbeMvGet(unsigned group) override;
    tarvel::vop::vtx::structs::ValueDecimalWithErrorMessage GainMaxGet(unsigned unit, unsigned bus, unsigned module);
    tarvel::vop::vtx::structs::ValueDecimalWithErrorMessage GainMinGet(unsigned unit, unsigned bus, unsigned module);
    std::string GainMaxSet(unsigned unit, unsigned bus, unsigned module, double value);
    std::string GainMinSet(unsigned unit, unsigned bus, unsigned module, double value);
    tarvel::vop::vtx::structs::ValueUnsignedWithErrorMessage PabPotiGet(unsigned unit, unsigned bus);
    /// `value` in hexadecimal; the error text, empty on success.
    std::string PabPotiSet(unsigned unit, unsigned bus, std::string const& value);
    void StartSelfTest() const;
    bool SwitchesUpdate(unsigned pathNo);
    bool BiasCurrCalExecute();

private:
    void createConnections();
    void connectInterlocksToMonitoring();
    double _probeMvGet(unsigned group, bool forward);
    tarvel::vop::vtx::structs::ValueDecimalWithErrorMessage _gainGet(unsigned unit, unsigned bus, unsigned module,
                                                                     bool max);
    std::string _gainSet(unsigned unit, unsigned bus, unsigned module, double value, bool max);

    mutable std::mutex m_rfOnMutex;
    std::unique_ptr<DeviceMasterSignals> m_signals;
    IBusiness& m_business;
    IUnitFactory const& m_unitFactory;
    std::list<std::unique_ptr<IUnitReq>> m_unitReqs;
    DeviceUnits m_units;
    std::string m_nameOfType;
    std::unique_ptr<DeviceStates> m_states;
    std::unique_ptr<DeviceConnections> m_connections;
    std::unique_ptr<FirmwareChecker> m_versionCheck;
    std::unique_ptr<DeviceTypeplate> m_typeplate;
    std::unique_ptr<DeviceRfPathCollection> m_paths;
    std::vector<DeviceRfPathGroup> m_rfPathGroups;
    std::unique_ptr<PowerMeasurement> m_powerMeasurement;
    std::unique_ptr<DeviceSwCtrlSwCfg> m_swCtrlSwCfg;
    std::unique_ptr<DeviceSwPrtSwCfg> m_swPrtSwCfg;
    std::unique_ptr<SwitchPortService> m_switchPortService;
    // Last, so that a unit's interlock change, whose slot runs on the
    // unit's thread, no longer reaches a device master being destroyed
    // (the unit may outlive it when the business re-creates it).
    tarvel::system::ConnectionGuard m_interlockConnections;
};

} // namespace businesslogic::vtx

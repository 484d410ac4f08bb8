#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "TarvelVop/converter/vtx/enums/FreqRange.h"
#include "TarvelVop/converter/vtx/enums/OperatingClass.h"
#include "TarvelVop/converter/vtx/enums/OutputMode.h"
#include "TarvelVop/converter/vtx/enums/TypeDevice.h"
#include "TarvelVop/converter/vtx/structs/FreqRange.h"
#include "TarvelVop/converter/vtx/structs/PathConfigAmp.h"
#include "TarvelVop/converter/vtx/structs/PathConfigPab.h"
#include "TarvelVop/converter/vtx/structs/PathConfigPd.h"
#include "TarvelVop/converter/vtx/structs/UnitBusPab.h"
#include "UnitBusModule.h"
#include "businesslogic/vtx/hw/BusModule.h"
#include "device/paths/IDeviceRfPathBase.h"

namespace businesslogic::vtx {

class DeviceMaster;
class DeviceRfPathSwPrtSwCfg;
class IAmpBase;
class IBusiness;
class IDeviceRfPathAmps;
class IDeviceRfPathPds;
struct DeviceRfPathSignals;
struct RfPathModuleConfig;

/// An RF path of the local device: its identity and selection, its user
/// settings (output mode, operating class, user gain, nominal power,
/// frequency range), its module tables (amplifiers, detectors, PABs with
/// their potentiometers, the active detector and pre-amplifier) and its
/// switch configurations. The business process publishes it as the
/// interface "deviceRfPath.<n>".
///
/// Threads: the operations come from the adapters' callbacks, the masters
/// and, for OnRfAttFor0dBGain, the pre-amplifier's notifying thread. The
/// path has no lock of its own: the business process serialises the table
/// edits per path, the setters that change hardware in RF operation take
/// the device's RF mutex, and the signal record's values carry their own
/// locks. References handed out live as long as the path.
class IDeviceRfPath : public IDeviceRfPathBase
{
public:
    using OutputMode = tarvel::vop::vtx::enums::OutputMode;
    using OperatingClass = tarvel::vop::vtx::enums::OperatingClass;
    using TypeDevice = tarvel::vop::vtx::enums::TypeDevice;
    using PabTable = std::map<UnitBusModule, unsigned>;

    virtual void Init(TypeDevice deviceType) = 0;
    /// rfPath.<n>"<identity name>", with "selected" at the end while selected.
    virtual std::string IdStr() const = 0;
    using IDeviceRfPathBase::Name;
    /// Stores a new user name.
    virtual void Name(std::string const& name) = 0;
    virtual tarvel::vop::vtx::enums::FreqRange GetFreqRange() const = 0;
    virtual DeviceRfPathSignals const& GetSignals() const = 0;
    virtual DeviceRfPathSignals& GetSignals() = 0;

    /// The stored values at start-up (no hardware, no logbook entry).
    virtual void InitUserGain(double gainDb) = 0;
    virtual void InitUserGainMin(double gainDb) = 0;
    virtual void InitUserGainMax(double gainDb) = 0;
    /// The user gain in dB, rounded to 0.01 dB; false when outside the
    /// limits or refused by the pre-amplifier in RF operation.
    virtual bool UserGainSet(double gainDb) = 0;
    virtual bool UserGainMinSet(double gainDb) = 0;
    virtual bool UserGainMaxSet(double gainDb) = 0;
    virtual bool InitOutputMode(OutputMode mode) = 0;
    /// False when the detectors refuse the mode in RF operation.
    virtual bool OutputModeSet(OutputMode mode) = 0;
    virtual void OutputModePreset1Set(OutputMode mode) = 0;
    virtual void OutputModePreset2Set(OutputMode mode) = 0;
    virtual void OutputModePreset3Set(OutputMode mode) = 0;
    virtual bool InitOperatingClass(OperatingClass operatingClass) = 0;
    /// False when the amplifiers refuse the class in RF operation.
    virtual bool OperatingClassSet(OperatingClass operatingClass) = 0;
    virtual void OperatingClassPreset1Set(OperatingClass operatingClass) = 0;
    virtual void OperatingClassPreset2Set(OperatingClass operatingClass) = 0;
    virtual void OperatingClassPreset3Set(OperatingClass operatingClass) = 0;
    /// The stored tables at start-up; the PABs are not published.
    virtual void InitConfig(std::vector<tarvel::vop::vtx::structs::PathConfigPd> const& pds,
                            std::vector<tarvel::vop::vtx::structs::PathConfigAmp> const& amps,
                            std::vector<tarvel::vop::vtx::structs::PathConfigPab> const& pabs) = 0;
    virtual void SetFreqRange(tarvel::vop::vtx::structs::FreqRange const& range) = 0;
    /// Watts at output mode VSWR and at Power; emits nothing.
    virtual void InitNomPowerWatt(unsigned vswrModeW, unsigned powerModeW) = 0;
    virtual void UpdateNomPower() = 0;
    /// The default modules of the units in the map, ascending.
    virtual void SetConfig(std::map<unsigned, RfPathModuleConfig> const& configs) = 0;
    /// The active pre-amplifier's new attenuation for 0 dB gain.
    virtual void OnRfAttFor0dBGain(unsigned attenuation) = 0;
    virtual std::string OutputModeStr() const = 0;
    virtual std::string OperatingClassStr() const = 0;
    virtual OutputMode GetOutputMode() const = 0;
    virtual OperatingClass GetOperatingClass() const = 0;
    /// "1pds(0.0 ) 2amps(0.0 1.0 ) 1pabs(.0 )" for `unit`.
    virtual std::string ConfigStr(unsigned unit) const = 0;
    /// The old generation's active pre-amplifier in any unit; null (logged)
    /// when unavailable.
    virtual IAmpBase* GetActivePreAmpOld() = 0;
    virtual IDeviceRfPathAmps& amps() = 0;
    virtual IDeviceRfPathAmps const& amps() const = 0;
    virtual IDeviceRfPathPds& pds() = 0;
    virtual IDeviceRfPathPds const& pds() const = 0;
    virtual void PabAdd(tarvel::vop::vtx::structs::UnitBusPab const& pab) = 0;
    /// The buses of `unit`'s PABs.
    virtual std::set<unsigned> PabIndexes(unsigned unit) const = 0;
    virtual bool PabNeeded(unsigned unit, unsigned bus) const = 0;
    virtual void PabPotiSet(tarvel::vop::vtx::structs::PathConfigPab const& pab) = 0;
    virtual void PabRemove(tarvel::vop::vtx::structs::UnitBusPab const& pab) = 0;
    /// Every PAB with its potentiometer value; lives as long as the path.
    virtual PabTable const& Pabs() const = 0;
    /// `unit`'s PABs keyed by bus with module 0.
    virtual std::map<hw::BusModule, unsigned> Pabs(unsigned unit) const = 0;
    virtual DeviceRfPathSwPrtSwCfg& SwPrtSwCfg() = 0;
    /// Replaces the external switch unit's positions of the path.
    virtual void SwitchControlSwitchConfigs(SwitchControlSwitchConfigList const& configs) = 0;
    virtual DeviceMaster const& Master() const = 0;
    virtual DeviceMaster& Master() = 0;
    virtual IBusiness const& Ifs() const = 0;
    virtual IBusiness& Ifs() = 0;
};

} // namespace businesslogic::vtx

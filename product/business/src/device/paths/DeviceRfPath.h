#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TarvelVop/converter/vtx/enums/TypeUnit.h"
#include "device/paths/DeviceRfPathBase.h"
#include "device/paths/DeviceRfPathSignals.h"
#include "device/paths/IDeviceRfPath.h"
#include "tarvel/system/ConnectionGuard.h"

namespace businesslogic::vtx {

class DeviceRfPathAmps;
class DeviceRfPathPds;
class GainCalculation;
class IAmpPre;

/// The local device's RF path (see IDeviceRfPath). It holds the path base
/// twice, publicly through IDeviceRfPath and privately through
/// DeviceRfPathBase (number, identity name, selection functions); every
/// operation of the base interface is overridden here, so both views give
/// the same answers.
///
/// Locks: the setters that change hardware while the path is in RF
/// operation hold the device master's RF mutex for the test of the RF
/// state, the hardware step and the store of the new value, so an RF-on
/// starting meanwhile sees either the old value with the old hardware
/// setting or the new one with the new. Their log lines, logbook entries
/// and the nominal power follow after the mutex is released.
class DeviceRfPath : public IDeviceRfPath, private DeviceRfPathBase
{
public:
    /// `ownerText` is the device master's identity text.
    DeviceRfPath(std::string const& ownerText, unsigned index, IBusiness& business);
    ~DeviceRfPath() override;

    DeviceRfPath(DeviceRfPath const&) = delete;
    DeviceRfPath& operator=(DeviceRfPath const&) = delete;

    // The base interface, answered once for both views.
    unsigned Index() const override;
    /// The user name (empty until set).
    std::string const& Name() const override;
    void OnSelectedChangedFunc(SelectedChangedFunction&& func) override;
    /// Unchanged: true, nothing else. Else stores, emits `selected`, logs
    /// and asks the selection functions; a refusal leaves it changed.
    bool Select(bool selected) override;
    bool Selected() const override;
    SwitchControlSwitchConfigList& SwitchControlSwitchConfigsGet() override;

    /// The identity name given by the owner: <ownerText>.RfPath<n>.
    std::string const& IdentityName() const { return DeviceRfPathBase::Name(); }

    void Init(TypeDevice deviceType) override;
    std::string IdStr() const override;
    void Name(std::string const& name) override;
    tarvel::vop::vtx::enums::FreqRange GetFreqRange() const override { return m_freqRange; }
    DeviceRfPathSignals const& GetSignals() const override { return m_signals; }
    DeviceRfPathSignals& GetSignals() override { return m_signals; }

    void InitUserGain(double gainDb) override;
    void InitUserGainMin(double gainDb) override;
    void InitUserGainMax(double gainDb) override;
    bool UserGainSet(double gainDb) override;
    bool UserGainMinSet(double gainDb) override;
    bool UserGainMaxSet(double gainDb) override;
    bool InitOutputMode(OutputMode mode) override;
    bool OutputModeSet(OutputMode mode) override;
    void OutputModePreset1Set(OutputMode mode) override;
    void OutputModePreset2Set(OutputMode mode) override;
    void OutputModePreset3Set(OutputMode mode) override;
    bool InitOperatingClass(OperatingClass operatingClass) override;
    bool OperatingClassSet(OperatingClass operatingClass) override;
    void OperatingClassPreset1Set(OperatingClass operatingClass) override;
    void OperatingClassPreset2Set(OperatingClass operatingClass) override;
    void OperatingClassPreset3Set(OperatingClass operatingClass) override;
    void InitConfig(std::vector<tarvel::vop::vtx::structs::PathConfigPd> const& pds,
                    std::vector<tarvel::vop::vtx::structs::PathConfigAmp> const& amps,
                    std::vector<tarvel::vop::vtx::structs::PathConfigPab> const& pabs) override;
    void SetFreqRange(tarvel::vop::vtx::structs::FreqRange const& range) override;
    void InitNomPowerWatt(unsigned vswrModeW, unsigned powerModeW) override;
    void UpdateNomPower() override;
    void SetConfig(std::map<unsigned, RfPathModuleConfig> const& configs) override;
    void OnRfAttFor0dBGain(unsigned attenuation) override;
    std::string OutputModeStr() const override;
    std::string OperatingClassStr() const override;
    OutputMode GetOutputMode() const override { return m_outputMode; }
    OperatingClass GetOperatingClass() const override { return m_operatingClass; }
    std::string ConfigStr(unsigned unit) const override;
    IAmpBase* GetActivePreAmpOld() override;
    IDeviceRfPathAmps& amps() override;
    IDeviceRfPathAmps const& amps() const override;
    IDeviceRfPathPds& pds() override;
    IDeviceRfPathPds const& pds() const override;
    void PabAdd(tarvel::vop::vtx::structs::UnitBusPab const& pab) override;
    std::set<unsigned> PabIndexes(unsigned unit) const override;
    bool PabNeeded(unsigned unit, unsigned bus) const override;
    /// A value beyond 32 bits is refused with an error line; nothing is
    /// stored or published.
    void PabPotiSet(tarvel::vop::vtx::structs::PathConfigPab const& pab) override;
    void PabRemove(tarvel::vop::vtx::structs::UnitBusPab const& pab) override;
    PabTable const& Pabs() const override { return m_pabs; }
    std::map<hw::BusModule, unsigned> Pabs(unsigned unit) const override;
    DeviceRfPathSwPrtSwCfg& SwPrtSwCfg() override { return *m_swPrtSwCfg; }
    void SwitchControlSwitchConfigs(SwitchControlSwitchConfigList const& configs) override;
    DeviceMaster const& Master() const override;
    DeviceMaster& Master() override;
    IBusiness const& Ifs() const override { return m_ifs; }
    IBusiness& Ifs() override { return m_ifs; }

    /// Selected and the local unit's RF is on.
    bool PathIsRfOn() const;

    /// The settings' steps (see the interface's setters).
    bool SetOutputMode(OutputMode mode, bool init);
    bool SetOperatingClass(OperatingClass operatingClass, bool init);
    /// Within the limits, taken in either order, equality included.
    bool CheckUserGain(double gainDb) const;
    /// The gain to the active pre-amplifier; W14 and a unit warning when
    /// it refuses.
    bool UserGainToHw(double gainDb);
    void SaveUserGain(double gainDb);
    void SaveUserGainMin(double gainDb);
    void SaveUserGainMax(double gainDb);
    /// The active pre-amplifier's gain limit; false without one.
    bool gainMinMaxValue(bool wantMin, double& value);
    void InitNomPower();
    /// The device type's nominal power at Power (true) or VSWR mode; 0 and
    /// an error line for a type without one.
    unsigned WattOfType(bool powerMode) const;

    /// `unit`'s default modules: its former ones removed first.
    void SetConfig(unsigned unit, RfPathModuleConfig const& config);
    void PabsUpdate_() const;
    std::set<UnitBusModule> PabIndexes_() const;
    /// The first detector of the table becomes the active one.
    void InitActivePd();
    /// The device's active pre-amplifier of the unit type's configuration.
    void InitActivePreAmp(tarvel::vop::vtx::enums::TypeUnit unitType);
    /// The new generation's active pre-amplifier (unit 0 only); null,
    /// logged, when unavailable.
    IAmpPre* activePreAmp();

private:
    /// What the old generation's amplifier calls back: the path while it
    /// lives, null afterwards; the mutex holds off the destructor during a
    /// call.
    struct RfAttListener
    {
        std::mutex mutex;
        DeviceRfPath* path = nullptr;
    };

    void _wireGain0dB();
    void _dropGain0dBListener();

    DeviceRfPathSignals m_signals;
    std::string m_name;
    std::atomic<OutputMode> m_outputMode{OutputMode::VSWR};
    std::atomic<OperatingClass> m_operatingClass{OperatingClass::A};
    std::atomic<tarvel::vop::vtx::enums::FreqRange> m_freqRange{tarvel::vop::vtx::enums::FreqRange::undefined};
    unsigned m_nomPowerWatt = 0;
    unsigned m_nomPowerWattWithHighPower = 0;
    TypeDevice m_deviceType = TypeDevice::undefined;
    IBusiness& m_ifs;
    std::unique_ptr<DeviceRfPathAmps> m_amps;
    std::unique_ptr<DeviceRfPathPds> m_pds;
    PabTable m_pabs;
    SwitchControlSwitchConfigList m_switchControlSwitchConfigs;
    std::unique_ptr<DeviceRfPathSwPrtSwCfg> m_swPrtSwCfg;
    // Last, so that no pre-amplifier reaches the path while it is destroyed:
    // the new generation's connection, the old generation's listener.
    std::shared_ptr<RfAttListener> m_rfAttListener;
    tarvel::system::ConnectionGuard m_gain0dBConnection;
};

/// x rounded to 0.01 as fixed notation with two decimals rounds it.
double roundGainVals(double value);
/// The gain range of the old generation's pre-amplifier from its
/// attenuation for 0 dB gain; `ok` true.
GainCalculation userGainCalcCde(IAmpBase const& preAmp, bool& ok);

} // namespace businesslogic::vtx

#pragma once

#include <kxtypeplate/IdentStatisticTypeplate.h>
#include <kxtypeplate/SetIdentModification.h>
#include <kxtypeplate/Typeplate.h>
#include <kxtypeplate/vtx/EepromTypeplate.h>
#include <kxtypeplate/vtx/HwOption.h>
#include <kxtypeplate/vtx/SysConfig.h>
#include <kxtypeplate/vtx/SysSettings.h>

#include <memory>

namespace kxtypeplate::vtx {

/// The four EEPROM type plates of a VTx device and their setters.
class ITypeplateVtx : public Typeplate
{
public:
    using Typeplate::Typeplate;

    /// Each valid as long as the type plate.
    virtual IdentStatisticTypeplate& board() const = 0;
    virtual IdentStatisticTypeplate& unit() const = 0;
    virtual IdentStatisticTypeplate& device() const = 0;
    virtual IdentStatisticTypeplate& system() const = 0;
    virtual const SetIdentModification& boardSet() const = 0;
    virtual const SetIdentModification& unitSet() const = 0;
    virtual const SetIdentModification& deviceSet() const = 0;
    virtual const SetIdentModification& systemSet() const = 0;
};

/// The hardware options of the device and of the system.
class IHardwareOptions
{
public:
    virtual ~IHardwareOptions() = default;

    virtual const HwOptions& hwOptionsDevice() const = 0;
    virtual const HwOptionsSet& hwOptionsDeviceSet() const = 0;
    virtual const HwOptions& hwOptionsSystem() const = 0;
    virtual const HwOptionsSet& hwOptionsSystemSet() const = 0;
};

/// The system settings and the system configuration.
class IConfigurations
{
public:
    virtual ~IConfigurations() = default;

    virtual const SystemSettings& systemSettings() const = 0;
    virtual const SystemSettingsSet& systemSettingsSet() const = 0;
    virtual const SystemConfigs& systemConfigs() const = 0;
    virtual const SystemConfigsSet& systemConfigsSet() const = 0;
};

/// Creates the data objects of the regions.
class DataFactory
{
public:
    virtual ~DataFactory();

    /// Each over the region's interpreter, which outlives the object.
    /// SysSettings reads (and may write its default block) here.
    virtual std::unique_ptr<ISysSettings> createSysSettings(kxeepromdata2::IEepromInterpreter& interpreter) const;
    virtual std::unique_ptr<ISysConfig> createSysConfig(kxeepromdata2::IEepromInterpreter& interpreter) const;
    virtual std::unique_ptr<IHwOption> createHwOption(kxeepromdata2::IEepromInterpreter& interpreter) const;
};

/// One region of the controller's EEPROM and the defaults of its type plate.
struct Region
{
    unsigned int offset;
    unsigned int size;
    /// The stored value of the default part number (31801104 is "3180.1104").
    unsigned int defaultPartNumber;
    unsigned int defaultVariant;
    bool kSeparator;
};

/// The four regions in the order board, unit, device, system.
extern const Region kBoardRegion;
extern const Region kUnitRegion;
extern const Region kDeviceRegion;
extern const Region kSystemRegion;

/// The product type plate of a VTx device: the type plates of the controller
/// board, the unit, the device and the system in four regions of the
/// controller's EEPROM, the hardware options of device and system, the
/// system settings and configuration, and the software type plates.
///
/// Construction creates everything and fills the setters; the system
/// settings are read (or their default block written) already then.
/// start() reads and publishes the type plates; only after it may `store`
/// write an ident. Every call to a region's EEPROM image is serialised, so
/// the setters may run on any threads.
///
/// Threads: build, start and destroy on one thread.
class TypeplateVtx : public ITypeplateVtx,
                     public IHardwareOptions,
                     public IConfigurations,
                     private BasicEepromTypeplate
{
public:
    /// Exceptions of the factories and of the data objects propagate, with
    /// everything built so far destroyed.
    TypeplateVtx(const EepromTypeplateFactory& eepromFactory, const DataFactory& dataFactory);
    TypeplateVtx();
    ~TypeplateVtx() override;

    /// Reads and publishes board, unit, device and system type plates (an
    /// unreadable block gives its defaults and a warning), hands the
    /// system's serial number and part number to the login information, then
    /// publishes the software type plates.
    void start() override;

    IdentStatisticTypeplate& board() const override;
    IdentStatisticTypeplate& unit() const override;
    IdentStatisticTypeplate& device() const override;
    IdentStatisticTypeplate& system() const override;
    const SetIdentModification& boardSet() const override;
    const SetIdentModification& unitSet() const override;
    const SetIdentModification& deviceSet() const override;
    const SetIdentModification& systemSet() const override;

    const SystemSettings& systemSettings() const override;
    const SystemSettingsSet& systemSettingsSet() const override;
    const HwOptions& hwOptionsDevice() const override;
    const HwOptionsSet& hwOptionsDeviceSet() const override;
    const HwOptions& hwOptionsSystem() const override;
    const HwOptionsSet& hwOptionsSystemSet() const override;
    const SystemConfigs& systemConfigs() const override;
    const SystemConfigsSet& systemConfigsSet() const override;

private:
    void _getAndPublish(EepromTypeplate& typeplate, const Region& region);

    std::unique_ptr<EepromTypeplate> m_boardEeprom;
    std::unique_ptr<EepromTypeplate> m_unitEeprom;
    std::unique_ptr<EepromTypeplate> m_deviceEeprom;
    std::unique_ptr<EepromTypeplate> m_systemEeprom;
    // The data objects refer to the regions' interpreters: declared after
    // the regions, they are destroyed before them.
    std::unique_ptr<ISysSettings> m_sysSettings;
    std::unique_ptr<IHwOption> m_deviceHwOptions;
    std::unique_ptr<IHwOption> m_systemHwOptions;
    std::unique_ptr<ISysConfig> m_sysConfig;
};

} // namespace kxtypeplate::vtx

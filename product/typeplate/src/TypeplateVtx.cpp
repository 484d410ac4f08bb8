/*
 * Manages the four type plates of the controller, each in its own region of one EEPROM, along with
 * the settings, connections and hardware options stored beside them. The constructor opens the
 * regions, builds the data objects on the interpreters of the device and system regions, and
 * connects the setters. start() then publishes the type plates and fills the login information.
 * The accessors hand out references to objects that this class owns.
 */
#include "kxtypeplate/vtx/TypeplateVtx.h"

namespace kxtypeplate::vtx {

// The layout of the controller's EEPROM: four type plates in the first
// 16 KiB. Only the device publishes its part number with "K" before the
// variant.
const Region kBoardRegion{0, 256, 31801104, 2, false};
// The regions follow each other without gaps: 256 + 1792 = 2048, 2048 + 7168 = 9216, and 9216 +
// 7168 = 16384, the end of the 16 KiB. Resizing one means moving those behind it.
const Region kUnitRegion{256, 1792, 31802207, 5, false};
const Region kDeviceRegion{2048, 7168, 31803301, 40, true};
const Region kSystemRegion{9216, 7168, 31804408, 90, false};

namespace {
constexpr const char* kApplicationName = "VTA930";
constexpr const char* kDeviceCategory = "Power Stage Unit";
} // namespace

DataFactory::~DataFactory() = default;

// Creating the settings already uses the EEPROM: SysSettings reads its block when constructed and
// may write defaults.
std::unique_ptr<ISysSettings> DataFactory::createSysSettings(kxeepromdata2::IEepromInterpreter& interpreter) const
{
    return std::make_unique<SysSettings>(interpreter);
}

std::unique_ptr<ISysConfig> DataFactory::createSysConfig(kxeepromdata2::IEepromInterpreter& interpreter) const
{
    return std::make_unique<SysConfig>(interpreter);
}

std::unique_ptr<IHwOption> DataFactory::createHwOption(kxeepromdata2::IEepromInterpreter& interpreter) const
{
    return std::make_unique<HwOption>(interpreter);
}

// The regions have to be opened first, since the data objects are built on their interpreters.
// Both factories are used only within this constructor.
TypeplateVtx::TypeplateVtx(const EepromTypeplateFactory& eepromFactory, const DataFactory& dataFactory)
    : ITypeplateVtx(kApplicationName, kDeviceCategory)
{
    m_boardEeprom = eepromFactory.create(kBoardRegion.size, kBoardRegion.offset);
    m_unitEeprom = eepromFactory.create(kUnitRegion.size, kUnitRegion.offset);
    m_deviceEeprom = eepromFactory.create(kDeviceRegion.size, kDeviceRegion.offset);
    m_systemEeprom = eepromFactory.create(kSystemRegion.size, kSystemRegion.offset);

    // Each region's interpreter serialises its calls, so these objects and
    // the type plate's own setters may share it.
    kxeepromdata2::IEepromInterpreter& systemImage = m_systemEeprom->typeplateAccess->interpreter();
    kxeepromdata2::IEepromInterpreter& deviceImage = m_deviceEeprom->typeplateAccess->interpreter();
    // These objects work on interpreters reached through the EEPROM members, which therefore have
    // to outlive them. Three of them share the system region.
    m_sysSettings = dataFactory.createSysSettings(systemImage);
    m_sysConfig = dataFactory.createSysConfig(systemImage);
    m_deviceHwOptions = dataFactory.createHwOption(deviceImage);
    m_systemHwOptions = dataFactory.createHwOption(systemImage);

    connectSetter(*m_boardEeprom);
    connectSetter(*m_unitEeprom);
    connectSetter(*m_deviceEeprom);
    connectSetter(*m_systemEeprom);
}

// Temporaries are enough here, as they live until the constructor they are passed to has finished.
TypeplateVtx::TypeplateVtx() : TypeplateVtx(EepromTypeplateFactory(), DataFactory()) {}

TypeplateVtx::~TypeplateVtx() = default;

void TypeplateVtx::start()
{
    _getAndPublish(*m_boardEeprom, kBoardRegion);
    _getAndPublish(*m_unitEeprom, kUnitRegion);
    _getAndPublish(*m_deviceEeprom, kDeviceRegion);
    _getAndPublish(*m_systemEeprom, kSystemRegion);

    const StringTypeplateSignals& systemTexts = m_systemEeprom->typeplate.signals;
    // The login data come from the system type plate, not from the device's. The signals are read
    // here, so the system region must have been published first.
    setHwLoginInfos(systemTexts.serialNumber.value(), systemTexts.partNumber.value());

    Typeplate::start();
}

// The part number and variant in the region are defaults handed on for the type plate; kSeparator
// tells whether "K" is placed before the variant.
void TypeplateVtx::_getAndPublish(EepromTypeplate& typeplate, const Region& region)
{
    getAndPublishTypeplate(typeplate, PartNumber(region.defaultPartNumber), region.defaultVariant,
                           region.kSeparator);
}

// This and the accessors below return references that stay valid only as long as this object.
// Although the method is const, the type plate it returns can be changed.
IdentStatisticTypeplate& TypeplateVtx::board() const
{
    return m_boardEeprom->typeplate;
}

IdentStatisticTypeplate& TypeplateVtx::unit() const
{
    return m_unitEeprom->typeplate;
}

IdentStatisticTypeplate& TypeplateVtx::device() const
{
    return m_deviceEeprom->typeplate;
}

IdentStatisticTypeplate& TypeplateVtx::system() const
{
    return m_systemEeprom->typeplate;
}

const SetIdentModification& TypeplateVtx::boardSet() const
{
    return m_boardEeprom->setter;
}

const SetIdentModification& TypeplateVtx::unitSet() const
{
    return m_unitEeprom->setter;
}

const SetIdentModification& TypeplateVtx::deviceSet() const
{
    return m_deviceEeprom->setter;
}

const SetIdentModification& TypeplateVtx::systemSet() const
{
    return m_systemEeprom->setter;
}

const SystemSettings& TypeplateVtx::systemSettings() const
{
    return m_sysSettings->data();
}

const SystemSettingsSet& TypeplateVtx::systemSettingsSet() const
{
    return m_sysSettings->dataSet();
}

// Device and system options have the same type but come from separate regions, so changing one
// leaves the other as it is.
const HwOptions& TypeplateVtx::hwOptionsDevice() const
{
    return m_deviceHwOptions->data();
}

const HwOptionsSet& TypeplateVtx::hwOptionsDeviceSet() const
{
    return m_deviceHwOptions->dataSet();
}

const HwOptions& TypeplateVtx::hwOptionsSystem() const
{
    return m_systemHwOptions->data();
}

const HwOptionsSet& TypeplateVtx::hwOptionsSystemSet() const
{
    return m_systemHwOptions->dataSet();
}

const SystemConfigs& TypeplateVtx::systemConfigs() const
{
    return m_sysConfig->data();
}

const SystemConfigsSet& TypeplateVtx::systemConfigsSet() const
{
    return m_sysConfig->dataSet();
}

} // namespace kxtypeplate::vtx

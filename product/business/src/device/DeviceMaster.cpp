/*
 * Assembles one device from its local unit, representatives of further units, RF paths and path
 * groups, and connects them to the helpers for power measurement, switch ports and supervision.
 * The constructor registers unit 0 and builds the supervision, whose callbacks lead back to the
 * device states, the unit and the logbook. InitLogbook and Init work on the units registered at
 * that moment, so CreateUnitReq has to come before them for a unit to be covered.
 */
#include "device/DeviceMaster.h"

#include <stdexcept>

#include "BusinessLog.h"
#include "DeviceTypeplate.h"
#include "IBusiness.h"
#include "IUnitFactory.h"
#include "StatesSignals.h"
#include "config/Config.h"
#include "connection/DeviceConnections.h"
#include "connection/FirmwareChecker.h"
#include "device/DeviceMasterSignals.h"
#include "device/DeviceStates.h"
#include "device/DeviceSwCtrlSwCfg.h"
#include "device/DeviceSwPrtSwCfg.h"
#include "device/PowerMeasurement.h"
#include "device/SwitchPortService.h"
#include "device/paths/DeviceRfPathCollection.h"
#include "device/paths/IDeviceRfPath.h"
#include "helper/Texts.h"
#include "lgb/Entry.h"
#include "tarvel/system/Exception.h"
#include "unit/IUnit.h"
#include "unit/IUnitReq.h"

namespace businesslogic::vtx {

std::string DeviceMaster::ElevenHyphens()
{
    // The parentheses matter: with braces the string would hold two characters instead of eleven
    // hyphens.
    return std::string(11, '-');
}

std::string DeviceMaster::DefaultNameOfType()
{
    return ElevenHyphens();
}

// Several helpers receive *m_paths, so m_paths has to be constructed before them; the declaration
// order in the class decides that, not this list.
DeviceMaster::DeviceMaster(unsigned index, IBusiness& business, IUnitFactory const& unitFactory)
    : DeviceMasterBase(index),
      m_signals(std::make_unique<DeviceMasterSignals>()),
      m_business(business),
      m_unitFactory(unitFactory),
      m_nameOfType(DefaultNameOfType()),
      m_states(std::make_unique<DeviceStates>(IdStr(), States())),
      m_typeplate(std::make_unique<DeviceTypeplate>(IdStr())),
      m_paths(std::make_unique<DeviceRfPathCollection>()),
      m_powerMeasurement(std::make_unique<PowerMeasurement>(Name(), m_units, *m_paths)),
      m_swCtrlSwCfg(std::make_unique<DeviceSwCtrlSwCfg>(Name())),
      m_swPrtSwCfg(std::make_unique<DeviceSwPrtSwCfg>(Name(), index, *m_paths)),
      m_switchPortService(std::make_unique<SwitchPortService>(*m_paths, m_units))
{
    // With the full capacity reserved, adding a group never moves the existing ones, and
    // references handed out by RfPathGroupCreate stay valid.
    m_rfPathGroups.reserve(MaxRfPathGroups);
    m_units.emplace(0, std::ref<IUnitBase>(m_business.GetUnit()));
    createConnections();
}

DeviceMaster::~DeviceMaster()
{
    // The interlock slots call into m_connections, so they are cut before the supervision stops.
    m_interlockConnections.clear();
    // The supervision's evaluation thread reaches this object and the unit
    // through its error reaction: it ends before anything else goes.
    if (m_connections) {
        m_connections->stop();
    }
}

void DeviceMaster::createConnections()
{
    IUnit& unit = m_business.GetUnit();
    DeviceConnectionCallbacks callbacks;
    // Runs on the thread that reports the finding, which can be that of the delayed evaluation.
    // The state is marked invalid before the unit goes into error.
    callbacks.triggerError = [this, &unit] {
        States().hwConfigValid = std::optional<bool>(false);
        unit.SetError();
    };
    callbacks.addLgbEntry = [this](lgb::Entry const& entry) { AddLogbookEntry(entry); };
    // Without a logbook function the call throws std::bad_function_call.
    callbacks.addSystemLgbEntry = [this](lgb::Entry const& entry) { GetFuncLogbook()(entry); };
    // With false the supervised members are units, so a broken interlock chain is reported as
    // E278.
    m_connections = std::make_unique<DeviceConnections>(callbacks, false);
    m_versionCheck = std::make_unique<FirmwareChecker>(callbacks);
}

void DeviceMaster::InitLogbook()
{
    for (auto& [number, unit] : m_units) {
        unit.get().SetFuncLogbookOut(
            [this](tarvel::vop::vtx::structs::LogbookEntry const& entry) { AddLogbookEntry(entry); });
    }
}

DeviceMaster::TypeDevice DeviceMaster::Init()
{
    m_states->InitWithUnits(m_units);
    auto const type = Type();
    KX_BL_LOG(info, "Init " << IdStr() << " " << TypeStr(type));
    m_signals->type(type);
    InitNameOfType(type);
    m_powerMeasurement->init();
    // A port that cannot be associated is logged; the device runs without it.
    m_switchPortService->Init();
    // Passing on the current interlock states can already lead to an error reaction, so this comes
    // after the rest of the setup.
    connectInterlocksToMonitoring();
    return type;
}

void DeviceMaster::SetNameOfType(std::string const& name)
{
    // The name is only stored here; the signal gets it when Init runs, so it has to be set before
    // that.
    m_nameOfType = name;
}

void DeviceMaster::InitNameOfType(TypeDevice type)
{
    std::string name = m_nameOfType;
    // A name that was set wins. Otherwise a defined type supplies its text, padded or cut to
    // eleven characters: six characters gain five spaces. An undefined type keeps the hyphens.
    if (name == DefaultNameOfType() && type != TypeDevice::undefined) {
        name = fixedText<TypeDevice, 3>(type);
        name.resize(ElevenHyphens().size(), ' ');
    }
    KX_BL_LOG(info, "InitNameOfType " << IdStr() << " " << quote(name));
    m_signals->nameOfType(name);
}

void DeviceMaster::connectInterlocksToMonitoring()
{
    for (auto const& [number, unit] : m_units) {
        KX_BL_LOG(debug, "src/device/DeviceMaster:connectInterlocksToMonitoring monitoring for unit " << number);
        auto const& interlockOpen = unit.get().isInterlockOpenVal();
        KX_BL_LOG(debug, "src/device/DeviceMaster:connectInterlocksToMonitoring connected unit " << number);
        m_interlockConnections.addConnection(
            interlockOpen.connect([this, number = number](std::optional<bool> const& open) {
                // An empty value means that no state is known yet; nothing is recorded for it.
                if (open) {
                    m_connections->interlockState(number, *open);
                }
            }));
        // Reading the value after connecting loses no change in between. A state delivered twice
        // does no harm, as interlockState overwrites the unit's entry and re-arms the same
        // evaluation.
        if (auto const open = interlockOpen.value()) {
            m_connections->interlockState(number, *open);
        }
    }
}

IUnitReq& DeviceMaster::CreateUnitReq(unsigned unitNo)
{
    KX_BL_LOG(info, "CreateUnitReq " << unitNo);
    IUnitBase const& unit0 = m_units.at(0);
    auto representative = m_unitFactory.createUnitReq(unitNo, 0, unit0.GetType());
    IUnitReq& result = *representative;
    // The number must be new, since emplace leaves an existing entry in place; 0 is taken by the
    // local unit. The map only refers to the representative, m_unitReqs owns it.
    m_units.emplace(unitNo, std::ref<IUnitBase>(result));
    m_unitReqs.push_back(std::move(representative));
    return result;
}

IUnitBase* DeviceMaster::GetUnit(unsigned unitNo) const
{
    auto const found = m_units.find(unitNo);
    if (found == m_units.end()) {
        KX_BL_LOG(error, "GetUnit " << IdStr() << " has no unit " << unitNo);
        // Callers have to check for null: an unknown number is logged, not thrown.
        return nullptr;
    }
    return &found->second.get();
}

IDeviceRfPath* DeviceMaster::PathCreate(unsigned pathNo)
{
    IDeviceRfPath* path = m_paths->create(IdStr(), pathNo, m_business);
    // The approval is asked first, so a refused selection leaves the switches alone. Deselecting
    // needs nothing more; selecting also needs SwitchesTryUpdate to succeed for this path.
    path->OnSelectedChangedFunc([approval = pathSelectionApproval(pathNo), this, pathNo](bool selected) {
        if (!approval(selected)) {
            return false;
        }
        return !selected || m_switchPortService->SwitchesTryUpdate(pathNo);
    });
    return path;
}

DeviceRfPathGroup& DeviceMaster::RfPathGroupCreate(unsigned groupNo)
{
    KX_BL_LOG(info, "RfPathGroupCreate " << Index() << dottedNumber(groupNo));
    // Checked before the insertion, because one group beyond the reserved capacity would move the
    // others and invalidate references to them.
    if (m_rfPathGroups.size() >= MaxRfPathGroups) {
        std::string const text = "RfPathGroupCreate " + IdStr() + " group " + std::to_string(groupNo) +
                                 " refused: the device has " + std::to_string(MaxRfPathGroups) + " groups already";
        KX_BL_LOG(error, text);
        TARVEL_THROW(tarvel::system::RuntimeError, text);
    }
    return m_rfPathGroups.emplace_back(groupNo);
}

std::vector<DeviceRfPathGroupBase*> DeviceMaster::RfPathGroupsBase()
{
    // These addresses stay usable while groups are added, thanks to the reserved capacity.
    return groupBaseAddresses(m_rfPathGroups);
}

IDeviceRfPathCollection& DeviceMaster::Paths()
{
    return *m_paths;
}

IDeviceRfPathCollection const& DeviceMaster::Paths() const
{
    return *m_paths;
}

IRfPathBaseCollection& DeviceMaster::PathsBase()
{
    return *m_paths;
}

DeviceSwCtrlSwCfgBase& DeviceMaster::SwCtrlSwCfg()
{
    return *m_swCtrlSwCfg;
}

DeviceSwPrtSwCfgBase& DeviceMaster::SwPrtSwCfg()
{
    return *m_swPrtSwCfg;
}

IDeviceConnections& DeviceMaster::connections()
{
    return *m_connections;
}

IFirmwareChecker& DeviceMaster::versionCheck()
{
    return *m_versionCheck;
}

DeviceMaster::TypeDevice DeviceMaster::Type() const
{
    // Derived from the local unit's type on each call, so no stored copy can differ from it.
    return Config::GetDeviceType(m_business.GetUnit().GetType());
}

std::string DeviceMaster::TypeStr(TypeDevice type)
{
    return quote(fixedText<TypeDevice, 3>(type));
}

std::string DeviceMaster::TypeStr() const
{
    return TypeStr(Type());
}

void DeviceMaster::PushLogbookEntry(lgb::code::Code const& code) const
{
    AddLogbookEntry(lgb::Entry(code));
}

} // namespace businesslogic::vtx

/*
 * Moves the power detector's PCB records and probe calibration between the EEPROM image and the
 * values held in memory. Construction creates the MicroBlaze client, wires the setters and then
 * loads the image; `read` later decodes the two blocks and publishes them. Setters change values
 * in memory, and their store callbacks come back here to write a whole block. Block reads and
 * writes share one interpreter under m_eepromMutex, and stores are refused until the typeplate has
 * been read.
 */
#include "typeplate/TypePlatePd.h"

#include <exception>
#include <stdexcept>

#include "HwLog.h"
#include "businesslogic/vtx/hw/pd/Pd.h"
#include "kxeepromdata2/EepromException.h"
#include "typeplate/TypeplateHelpers.h"
#include "typeplate/UserCal.h"
#include "typeplate/UserPcb.h"

namespace businesslogic::vtx::hw {

using kxeepromdata2::converter::PdCalConverter;
using kxeepromdata2::converter::UserPcbMcConverter;
using tarvel::vop::vtx::enums::PdType;

TypePlatePd::TypePlatePd(IUBlaze& ublaze, const BusModule& address, const UBlazeClientFactories& factories,
                         const DefaultTpValues& defaults, PdType type)
    : m_baseBoard(defaults),
      m_mcPcbHandler(std::make_unique<PcbTypeplateHandler>()),
      m_pdPcbHandler(std::make_unique<PcbTypeplateHandler>())
{
    // The client has to exist before init at the end of this constructor, because init reads the
    // EEPROM through it.
    m_baseBoard.initUBlazeClient(factories.createClientModule(m_baseBoard.name(), ublaze, address));
    // Both handlers get the same callback: the MC and PD records share block 10000, so storing
    // either one writes both.
    m_mcPcbHandler->setUpdateCb([this] { return updatePcb(); });
    m_pdPcbHandler->setUpdateCb([this] { return updatePcb(); });
    connectPdCalSetter();
    m_baseBoard.init(eHWMAJORTYPE_PD, Pd::convertType(type), kEepromSize);
}

TypePlatePd::~TypePlatePd() = default;

// The setters cover the two probes but not the version; updatePdCal stamps that itself just before
// a write.
void TypePlatePd::connectPdCalSetter()
{
    const auto& typeplateRead = m_baseBoard.typeplateRead();
    m_pdCalSetter.calFwd = assignFunc(typeplateRead, m_pdCalValues.calFwd);
    m_pdCalSetter.calRfl = assignFunc(typeplateRead, m_pdCalValues.calRfl);
    m_pdCalSetter.store = [this] { return updatePdCal(false); };
}

bool TypePlatePd::read()
{
    // Without a valid identity neither block is looked at, so no defaults are written to such an
    // EEPROM.
    if (!m_baseBoard.read()) {
        return false;
    }
    std::lock_guard lock(m_eepromMutex);
    // Both results are taken before they are combined. Calling the functions inside the && would
    // skip the calibration whenever the PCB block failed.
    const bool pcbRead = readPcbData();
    const bool calRead = readPdCal();
    return pcbRead && calRead;
}

bool TypePlatePd::isInitialized() const
{
    return m_baseBoard.initialized();
}

const kxtypeplate::IdentStatisticTypeplate& TypePlatePd::board() const
{
    return m_baseBoard.board();
}

const kxtypeplate::SetIdentModification& TypePlatePd::boardSet() const
{
    return m_baseBoard.boardSet();
}

const PcbTypeplate& TypePlatePd::mcPcb() const
{
    return m_mcPcbHandler->pcb();
}

const PcbTypeplateSet& TypePlatePd::mcPcbSet() const
{
    return m_mcPcbHandler->pcbSet();
}

const PcbTypeplate& TypePlatePd::pdPcb() const
{
    return m_pdPcbHandler->pcb();
}

const PcbTypeplateSet& TypePlatePd::pdPcbSet() const
{
    return m_pdPcbHandler->pcbSet();
}

// A missing block counts as success if its defaults could be written. The other two handlers fall
// through to the end, which publishes defaults without a write and gives false.
bool TypePlatePd::readPcbData()
{
    try {
        const UserPcbMc record = m_baseBoard.interpreter().get<UserPcbMcConverter>(kPcbBlock);
        m_pcbVersion = record.version;
        m_mcPcbHandler->init(record.mc, record.version);
        m_pdPcbHandler->init(record.pd, record.version);
        return true;
    } catch (const kxeepromdata2::BlockNotFoundException& e) {
        KX_HW_LOG(warning, "Can not read mc pcb user block: " << e.what());
        return writeDefaultPcbData();
    } catch (const kxeepromdata2::EepromException& e) {
        KX_HW_LOG(error, "Can not read mc pcb user block: " << e.what() << "; defaults in memory only");
    } catch (const std::invalid_argument& e) {
        KX_HW_LOG(error, "Can not read mc pcb user block: " << e.what() << "; defaults in memory only");
    }
    publishDefaultPcbData();
    return false;
}

// Uses the pure virtual part numbers, so it must not be reached from the constructor, where the
// derived overrides are not in place yet. For a TypePlateMc they are 41208240 and 41208270.
void TypePlatePd::publishDefaultPcbData()
{
    m_pcbVersion = PcbTypeplateHandler::kDefaultVersion;
    m_mcPcbHandler->init(m_mcPcbHandler->defaultPcb(defaultPcbMc()), PcbTypeplateHandler::kDefaultVersion);
    m_pdPcbHandler->init(m_pdPcbHandler->defaultPcb(defaultPcbPd()), PcbTypeplateHandler::kDefaultVersion);
}

bool TypePlatePd::writeDefaultPcbData()
{
    KX_HW_LOG(info, "Write default pcb data for mc");
    // Publishing comes first because updatePcb takes its record from the handlers and
    // m_pcbVersion, not from arguments.
    publishDefaultPcbData();
    return updatePcb();
}

bool TypePlatePd::updatePcb()
{
    if (!m_baseBoard.typeplateRead()) {
        KX_HW_LOG(warning, "Can not set value if no read was called before!");
        return false;
    }
    // Taken a second time by the same thread when `read` arrives here through writeDefaultPcbData;
    // a plain mutex would deadlock there.
    std::lock_guard lock(m_eepromMutex);
    try {
        return m_baseBoard.interpreter().set<UserPcbMcConverter>(
            kPcbBlock, UserPcbMc{m_pcbVersion.load(), m_mcPcbHandler->value(), m_pdPcbHandler->value()});
    } catch (const std::exception& e) {
        KX_HW_LOG(error, "Can not update mc pcb values: " << e.what());
        return false;
    }
}

bool TypePlatePd::readPdCal()
{
    try {
        const PdCalRecord record = m_baseBoard.interpreter().get<PdCalConverter>(kPdCalBlock);
        // A throwing get leaves the block before this point, so published values are never half
        // replaced by a bad record.
        publish(m_pdCalValues, record);
        m_calVersion = record.version;
        return true;
    } catch (const kxeepromdata2::BlockNotFoundException& e) {
        KX_HW_LOG(warning, "Can not read pd cal values from eeprom! " << e.what());
        return updatePdCal(true);
    } catch (const kxeepromdata2::EepromException& e) {
        KX_HW_LOG(error, "Can not read pd cal values from eeprom! " << e.what() << "; defaults in memory only");
    }
    m_calVersion = 1;
    m_pdCalValues.version = 1u;
    assignPdCalSingle(m_pdCalValues.calFwd, kDefaultCalFwd);
    assignPdCalSingle(m_pdCalValues.calRfl, kDefaultCalRfl);
    return false;
}

// The in-memory values are updated before the write, so a failed write leaves them standing and
// only the result tells. For a missing block 16001 that means version 1, forward 28.35, 46.97,
// 836.2 and reflected 29.66, 43.23, 752.0, with `read` true if the write worked.
bool TypePlatePd::updatePdCal(bool useDefaults)
{
    if (!m_baseBoard.typeplateRead()) {
        KX_HW_LOG(warning, "Pd cal data was not read before! Can not update...");
        return false;
    }
    std::lock_guard lock(m_eepromMutex);
    KX_HW_LOG(info, "Update pd calibration values in eeprom...");
    if (useDefaults) {
        m_calVersion = 1;
        m_pdCalValues.version = 1u;
        assignPdCalSingle(m_pdCalValues.calFwd, kDefaultCalFwd);
        assignPdCalSingle(m_pdCalValues.calRfl, kDefaultCalRfl);
    } else {
        // Keeps the block's own version: a block read with version 2 is stored with version 2
        // again.
        m_pdCalValues.version = m_calVersion.load();
    }
    try {
        if (!m_baseBoard.interpreter().set<PdCalConverter>(kPdCalBlock, recordOf(m_pdCalValues))) {
            return false;
        }
    } catch (const std::exception& e) {
        KX_HW_LOG(error, "Can not update pd cal values: " << e.what());
        return false;
    }
    KX_HW_LOG(info, "Pd cal data updated successfully!");
    return true;
}

TypePlateMc::TypePlateMc(IUBlaze& ublaze, const BusModule& address, const UBlazeClientFactories& factories,
                         const DefaultTpValues& defaults, PdType type)
    : TypePlatePd(ublaze, address, factories, defaults, type)
{
}

// The temporary factories last until the base constructor returns, and that constructor uses them
// only to create the client.
TypePlateMc::TypePlateMc(IUBlaze& ublaze, const BusModule& address, const DefaultTpValues& defaults, PdType type)
    : TypePlatePd(ublaze, address, UBlazeClientFactories(), defaults, type)
{
}

} // namespace businesslogic::vtx::hw

/*
 * Moves the PCB records of an amplifier between its EEPROM and the handlers that publish them.
 * TypePlateAmp looks after one record, and TypePlateAmpFg adds those of the further PCBs, each
 * with its own handler, block and version. On read a record goes from its block into the handler;
 * an unusable one is replaced by a default and makes read return false. On store the handler calls
 * back into updatePcb, which writes the pending record to the same block, provided the base
 * typeplate has been read successfully before.
 */
#include "typeplate/TypePlateAmp.h"

#include <algorithm>
#include <exception>
#include <ostream>
#include <stdexcept>

#include "HwLog.h"
#include "businesslogic/vtx/hw/amps/Amp.h"
#include "kxeepromdata2/EepromException.h"
#include "typeplate/UserPcb.h"

namespace businesslogic::vtx::hw {

namespace enums {
namespace {

// Ties a PCB to its log name and its EEPROM block; operator<< takes the name from here and blockOf
// the block.
struct FPcbRow
{
    FMainAmpPcbs pcb;
    const char* name;
    unsigned int block;
};

// The one table of the FG main amplifier's further PCBs.
constexpr std::array<FPcbRow, 4> kFPcbTable{{
    {FMainAmpPcbs::mic1, "mic1", 10001},
    {FMainAmpPcbs::mic2, "mic2", 10002},
    {FMainAmpPcbs::mic3, "mic3", 10003},
    {FMainAmpPcbs::sdb, "sdb", 10004},
}};

// A linear search through four rows. A value without a row throws std::out_of_range, and so do
// operator<< and blockOf, which rely on this lookup.
const FPcbRow& rowOf(FMainAmpPcbs pcb)
{
    const auto found =
        std::find_if(kFPcbTable.begin(), kFPcbTable.end(), [&](const FPcbRow& row) { return row.pcb == pcb; });
    if (found == kFPcbTable.end()) {
        throw std::out_of_range("_Map_base::at");
    }
    return *found;
}

} // namespace

std::ostream& operator<<(std::ostream& out, FMainAmpPcbs pcb)
{
    return out << rowOf(pcb).name;
}

} // namespace enums

namespace {

using kxeepromdata2::converter::UserPcbAmpConverter;

/// The stored record of `block`. Throws EepromException for a missing,
/// unreadable or short block and std::invalid_argument for a value out of
/// range; nothing beyond the block's payload is read.
UserPcbAmp readPcbBlock(const BaseBoardTypeplate& base, unsigned int block)
{
    // The table's block numbers, 10001 to 10004, fit an unsigned short, so the cast does not
    // change them.
    return base.interpreter().get<UserPcbAmpConverter>(static_cast<unsigned short>(block));
}

/// Writes `record` to `block`. A failing interpreter gives false: the store
/// is called from the business process's callbacks.
bool writePcbBlock(BaseBoardTypeplate& base, unsigned int block, const UserPcbAmp& record)
{
    // interpreter() is called inside the try as well, so a base board without a typeplate also
    // ends in the log and false.
    try {
        return base.interpreter().set<UserPcbAmpConverter>(static_cast<unsigned short>(block), record);
    } catch (const std::exception& e) {
        KX_HW_LOG(error, "updatePcb can not write block " << block << " of " << base.name() << ": " << e.what());
        return false;
    }
}

} // namespace

TypePlateAmp::TypePlateAmp(IUBlaze& ublaze, const BusModule& address, const UBlazeClientFactories& factories,
                           const DefaultTpValues& defaults, tarvel::vop::vtx::enums::AmpType type)
    : m_baseBoard(defaults)
{
    // The client has to be in place before init, which reads the EEPROM through it and throws
    // without one. The callback set in between cannot write yet, because updatePcb refuses until a
    // read has succeeded.
    m_baseBoard.initUBlazeClient(factories.createClientModule(m_baseBoard.name(), ublaze, address));
    m_pcbHandler.setUpdateCb([this] { return updatePcb(); });
    m_baseBoard.init(eHWMAJORTYPE_AMP, Amp::convertType(type), kEepromSize);
}

TypePlateAmp::TypePlateAmp(IUBlaze& ublaze, const BusModule& address, const DefaultTpValues& defaults,
                           tarvel::vop::vtx::enums::AmpType type)
    : TypePlateAmp(ublaze, address, UBlazeClientFactories(), defaults, type)
{
}

TypePlateAmp::~TypePlateAmp() = default;

bool TypePlateAmp::read()
{
    // Without a readable base typeplate the PCB handler is not touched: no record is read and no
    // default is filled in.
    if (!m_baseBoard.read()) {
        return false;
    }
    try {
        const UserPcbAmp record = readPcbBlock(m_baseBoard, kPcbBlock);
        // Kept beside the handler because updatePcb writes this version back with the record.
        m_pcbVersion = record.version;
        m_pcbHandler.init(record.pcb, m_pcbVersion);
        return true;
    } catch (const kxeepromdata2::EepromException& e) {
        KX_HW_LOG(error, "Can not read amp pcb typeplate: " << e.what());
    } catch (const std::invalid_argument& e) {
        // A damaged record counts as a missing one: defaults, not an
        // exception out of the board's initialisation.
        KX_HW_LOG(error, "Can not read amp pcb typeplate: " << e.what());
    }
    KX_HW_LOG(warning, "Init with default values!");
    // The default is published and pending in memory only; nothing is written to the EEPROM here.
    // The base typeplate has been read by now, so a later store can write it.
    m_pcbVersion = PcbTypeplateHandler::kDefaultVersion;
    m_pcbHandler.init(m_pcbHandler.defaultPcb(PcbTypeplateHandler::kDefaultAmpPartNumber), m_pcbVersion);
    return false;
}

bool TypePlateAmp::isInitialized() const
{
    return m_baseBoard.initialized();
}

const kxtypeplate::IdentStatisticTypeplate& TypePlateAmp::board() const
{
    return m_baseBoard.board();
}

const kxtypeplate::SetIdentModification& TypePlateAmp::boardSet() const
{
    return m_baseBoard.boardSet();
}

const PcbTypeplate& TypePlateAmp::pcb() const
{
    return m_pcbHandler.pcb();
}

const PcbTypeplateSet& TypePlateAmp::pcbSet() const
{
    return m_pcbHandler.pcbSet();
}

bool TypePlateAmp::updatePcb()
{
    if (!m_baseBoard.typeplateRead()) {
        return false;
    }
    // The version comes from the last read and has no setter: a record read with version 3 is
    // stored with version 3 again, a default one with version 1.
    return writePcbBlock(m_baseBoard, kPcbBlock, UserPcbAmp{m_pcbVersion, m_pcbHandler.value()});
}

TypePlateAmpFg::TypePlateAmpFg(IUBlaze& ublaze, const BusModule& address, const UBlazeClientFactories& factories,
                               const DefaultTpValues& defaults, tarvel::vop::vtx::enums::AmpType type)
    : TypePlateAmp(ublaze, address, factories, defaults, type)
{
    for (const enums::FMainAmpPcbs pcb : enums::kFMainAmpPcbs) {
        auto handler = std::make_unique<PcbTypeplateHandler>();
        // The reference is taken before the pointer moves into the map. The handler keeps its heap
        // address, so the callback may hold the reference as long as the map owns the handler. The
        // block number is copied into the callback, since the local variable ends with this pass.
        PcbTypeplateHandler& installed = *handler;
        const unsigned int block = blockOf(pcb);
        installed.setUpdateCb([this, &installed, block] { return updatePcb(installed, block); });
        m_fPcbs.emplace(pcb, std::move(handler));
        // Creates the entry that read and updatePcb look up with at, which would throw without it.
        // read replaces the 0 with the stored or the default version.
        m_versions.emplace(block, 0);
    }
}

TypePlateAmpFg::TypePlateAmpFg(IUBlaze& ublaze, const BusModule& address, const DefaultTpValues& defaults,
                               tarvel::vop::vtx::enums::AmpType type)
    : TypePlateAmpFg(ublaze, address, UBlazeClientFactories(), defaults, type)
{
}

TypePlateAmpFg::~TypePlateAmpFg() = default;

unsigned int TypePlateAmpFg::blockOf(enums::FMainAmpPcbs pcb)
{
    return enums::rowOf(pcb).block;
}

bool TypePlateAmpFg::read()
{
    // The result is kept rather than returned at once: the further PCBs get their records or
    // defaults even when the base part failed.
    bool result = TypePlateAmp::read();
    for (const enums::FMainAmpPcbs pcb : enums::kFMainAmpPcbs) {
        PcbTypeplateHandler& handler = *m_fPcbs.at(pcb);
        const unsigned int block = blockOf(pcb);
        std::string failure;
        try {
            const UserPcbAmp record = readPcbBlock(baseBoard(), block);
            handler.init(record.pcb, record.version);
            m_versions.at(block) = record.version;
            // A usable record ends the pass here; the lines after the handlers run only when one
            // of the two exceptions was caught.
            continue;
        } catch (const kxeepromdata2::EepromException& e) {
            failure = e.what();
        } catch (const std::invalid_argument& e) {
            failure = e.what();
        }
        KX_HW_LOG(warning, "Can not read amp pcb user block " << pcb << ":" << failure);
        KX_HW_LOG(info, "Write default pcb data for " << pcb);
        // Fills and publishes the handler in memory; the EEPROM block changes only when the store
        // function is called.
        handler.init(handler.defaultPcb(PcbTypeplateHandler::kDefaultAmpPartNumber),
                     PcbTypeplateHandler::kDefaultVersion);
        m_versions.at(block) = PcbTypeplateHandler::kDefaultVersion;
        // One defaulted record makes the whole result false, and later good records do not set it
        // back.
        result = false;
    }
    return result;
}

const PcbTypeplate& TypePlateAmpFg::pcbF(enums::FMainAmpPcbs pcb) const
{
    // A PCB without a handler in the map throws std::out_of_range.
    return m_fPcbs.at(pcb)->pcb();
}

const PcbTypeplateSet& TypePlateAmpFg::pcbFSet(enums::FMainAmpPcbs pcb) const
{
    return m_fPcbs.at(pcb)->pcbSet();
}

bool TypePlateAmpFg::updatePcb(PcbTypeplateHandler& handler, unsigned int block)
{
    // The base typeplate's flag decides, not whether this block was readable. If block 10002 is
    // damaged but the identity was read, storing mic2 writes its default record there with version
    // 1.
    if (!baseBoard().typeplateRead()) {
        return false;
    }
    return writePcbBlock(baseBoard(), block, UserPcbAmp{m_versions.at(block), handler.value()});
}

} // namespace businesslogic::vtx::hw

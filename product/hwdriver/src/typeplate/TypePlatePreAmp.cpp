/*
 * Adds calibration blocks to the amplifier typeplate for two kinds of preamplifier, CDE and FG. In
 * both, `read` first lets TypePlateAmp read identity and PCB data, then decodes two further blocks
 * and publishes them. Setters change the values in memory; a store writes the whole block and, if
 * that worked, reads it back, so the published values are those the EEPROM image delivers.
 * Interpreter calls made here run under m_eepromMutex. FG also guards its assembly record with
 * m_assemblyMutex, which is taken before the EEPROM mutex wherever both are needed.
 */
#include "typeplate/TypePlatePreAmp.h"

#include <exception>

#include "HwLog.h"
#include "kxeepromdata2/EepromException.h"
#include "typeplate/TypeplateHelpers.h"
#include "typeplate/UserCal.h"

namespace businesslogic::vtx::hw {

namespace {

using namespace kxeepromdata2::converter;
using tarvel::vop::vtx::enums::AmpType;
using AssemblySetting = tarvel::vop::vtx::enums::fg::PreAmpAssemblyCal;

/// The gate of every calibration store: a module whose typeplate was never
/// read must not get zeros over its calibration.
bool mayStore(const BaseBoardTypeplate& base)
{
    if (!base.typeplateRead()) {
        KX_HW_LOG(warning, "Can not set value if no read was called before!");
        return false;
    }
    return true;
}

/// Writes `record` as block `id` and, when that worked, runs `reread`. The
/// stores run in framework callbacks: a failing interpreter (no identity in
/// the image, a block that does not fit) is logged and gives false.
template <typename Converter, typename Reread>
bool storeBlock(BaseBoardTypeplate& base, unsigned short id, const typename Converter::unpacked_t& record,
                const char* what, Reread&& reread)
{
    // The caller must hold m_eepromMutex, since both the write and the re-read use the
    // interpreter. The re-read stands inside the try as well: if the write succeeds but reading
    // back throws, the store is logged and reported as failed.
    try {
        const bool written = base.interpreter().set<Converter>(id, record);
        if (written) {
            reread();
        } else {
            KX_HW_LOG(error, what << ": block " << id << " was not written");
        }
        return written;
    } catch (const std::exception& e) {
        KX_HW_LOG(error, what << ": " << e.what());
        return false;
    }
}

} // namespace

// --- CDE -----------------------------------------------------------------------

TypePlatePreAmpCde::TypePlatePreAmpCde(IUBlaze& ublaze, const BusModule& address,
                                       const UBlazeClientFactories& factories, const DefaultTpValues& defaults,
                                       AmpType type)
    : TypePlateAmp(ublaze, address, factories, defaults, type)
{
    // Wiring happens in this constructor only; the shorter one delegates here, so the setters are
    // connected once whichever is used.
    connectAdjSetter();
    connectAmpCalSetter();
}

TypePlatePreAmpCde::TypePlatePreAmpCde(IUBlaze& ublaze, const BusModule& address, const DefaultTpValues& defaults,
                                       AmpType type)
    : TypePlatePreAmpCde(ublaze, address, UBlazeClientFactories(), defaults, type)
{
}

TypePlatePreAmpCde::~TypePlatePreAmpCde() = default;

// The store callback and the field setters work on members of this object, so the setter struct
// must not be used after the typeplate is gone.
void TypePlatePreAmpCde::connectAdjSetter()
{
    const auto& typeplateRead = baseBoard().typeplateRead();
    m_adjValuesSet.store = [this] { return setAdjValues(); };
    m_adjValuesSet.detBias = assignFunc(typeplateRead, m_adjValues.detBias);
    m_adjValuesSet.detSensitivity = assignFunc(typeplateRead, m_adjValues.detSensitivity);
    m_adjValuesSet.gainPreAmpSection = assignFunc(typeplateRead, m_adjValues.gainPreAmpSection);
    m_adjValuesSet.gainSplitterSection = assignFunc(typeplateRead, m_adjValues.gainSplitterSection);
}

void TypePlatePreAmpCde::connectAmpCalSetter()
{
    const auto& typeplateRead = baseBoard().typeplateRead();
    // The store's result also becomes m_ampCalRead, which `read` includes in its own result. A
    // module without this block therefore counts as calibrated after its first successful store,
    // while a refused or failed store clears the flag until the block is read or stored
    // successfully.
    m_ampCalSet.store = [this] {
        m_ampCalRead = setAmpCalValues();
        return m_ampCalRead.load();
    };
    m_ampCalSet.detBias = assignFunc(typeplateRead, m_ampCal.detBias);
    m_ampCalSet.rfAttFor0dBGain = assignFunc(typeplateRead, m_ampCal.rfAttFor0dBGain);
    m_ampCalSet.rfIn = assignFunc(typeplateRead, m_ampCal.rfIn);
}

// The two blocks have separate try statements so that a missing adjustment block does not keep the
// amp calibration from being read. Adjustment values are optional for the result: if their block
// is missing and the amp calibration is good, the warning is logged and `read` still gives true.
bool TypePlatePreAmpCde::read()
{
    if (!TypePlateAmp::read()) {
        return false;
    }
    std::lock_guard lock(m_eepromMutex);
    try {
        readAdjValues();
    } catch (const kxeepromdata2::EepromException& e) {
        KX_HW_LOG(warning, "Can not read adjustment values: " << e.what());
    }
    try {
        readAmpCalParams();
    } catch (const kxeepromdata2::EepromException& e) {
        KX_HW_LOG(warning, "Can not read amp cal params: " << e.what());
    }
    return baseBoard().typeplateRead() && m_ampCalRead;
}

// Takes no lock itself; `read` and the re-read after a store both call it with m_eepromMutex held.
// If get throws, the earlier values and version stay as they were.
void TypePlatePreAmpCde::readAdjValues()
{
    const AdjustmentRecord record = baseBoard().interpreter().get<AdjustmentConverter>(kAdjustmentBlock);
    publish(m_adjValues, record);
    // Kept apart from the published record so that the next store can write the block with the
    // version it was read with.
    m_adjVersion = record.version;
}

void TypePlatePreAmpCde::readAmpCalParams()
{
    const PreAmpCdeCalRecord record = baseBoard().interpreter().get<PreAmpCdeCalConverter>(kPreAmpCalBlock);
    publish(m_ampCal, record);
    m_calVersion = record.version;
    // Set last, so an exception from get cannot mark the calibration as read.
    m_ampCalRead = true;
}

bool TypePlatePreAmpCde::setAdjValues()
{
    if (!mayStore(baseBoard())) {
        return false;
    }
    std::lock_guard lock(m_eepromMutex);
    KX_HW_LOG(info, "Write adjustment values...");
    // The field setters do not touch the version, so it is put in before recordOf builds the
    // record to write.
    m_adjValues.version = m_adjVersion.load();
    return storeBlock<AdjustmentConverter>(baseBoard(), kAdjustmentBlock, recordOf(m_adjValues),
                                           "Can not store adjustment values", [this] { readAdjValues(); });
}

// Same course as setAdjValues, but with its own block and version: a store of one block leaves the
// other block's version alone.
bool TypePlatePreAmpCde::setAmpCalValues()
{
    if (!mayStore(baseBoard())) {
        return false;
    }
    std::lock_guard lock(m_eepromMutex);
    KX_HW_LOG(info, "Write amp cal values...");
    m_ampCal.version = m_calVersion.load();
    return storeBlock<PreAmpCdeCalConverter>(baseBoard(), kPreAmpCalBlock, recordOf(m_ampCal),
                                             "Can not store amp cal values", [this] { readAmpCalParams(); });
}

// --- FG ------------------------------------------------------------------------

namespace {

// Ties a setting to its log name, its place in the record and its upper limit. The member pointer
// lets setAssemblyValue serve every setting with one assignment; a new setting needs a row in the
// table below, or it is refused.
struct AssemblyRow
{
    AssemblySetting setting;
    const char* name;
    std::uint64_t tarvel::vop::vtx::structs::fg::PreAmpAssemblyCal::*field;
    std::uint32_t maximum;
};

// The one table of the assembly settings with their largest values.
constexpr std::array<AssemblyRow, 7> kAssemblyTable{{
    {AssemblySetting::vGateCha3024, "vGateCha3024", &tarvel::vop::vtx::structs::fg::PreAmpAssemblyCal::vGateCha3024,
     TypePlatePreAmpFg::kMaxGateSetting},
    {AssemblySetting::vGateHmc998, "vGateHmc998", &tarvel::vop::vtx::structs::fg::PreAmpAssemblyCal::vGateHmc998,
     TypePlatePreAmpFg::kMaxGateSetting},
    {AssemblySetting::vGateHmc994, "vGateHmc994", &tarvel::vop::vtx::structs::fg::PreAmpAssemblyCal::vGateHmc994,
     TypePlatePreAmpFg::kMaxGateSetting},
    {AssemblySetting::scalePwrInC, "scalePwrInC", &tarvel::vop::vtx::structs::fg::PreAmpAssemblyCal::scalePwrInC,
     TypePlatePreAmpFg::kMaxGateSetting},
    {AssemblySetting::odrRef, "odrRef", &tarvel::vop::vtx::structs::fg::PreAmpAssemblyCal::odrRef,
     TypePlatePreAmpFg::kMaxReference},
    {AssemblySetting::tempRef, "tempRef", &tarvel::vop::vtx::structs::fg::PreAmpAssemblyCal::tempRef,
     TypePlatePreAmpFg::kMaxReference},
    {AssemblySetting::vRef, "vRef", &tarvel::vop::vtx::structs::fg::PreAmpAssemblyCal::vRef,
     TypePlatePreAmpFg::kMaxReference},
}};

// Gives nullptr for a setting without a row, so callers have to check before using the result. The
// pointer refers to the constant table and stays valid for the whole run.
const AssemblyRow* rowOf(AssemblySetting setting)
{
    for (const AssemblyRow& row : kAssemblyTable) {
        if (row.setting == setting) {
            return &row;
        }
    }
    return nullptr;
}

} // namespace

TypePlatePreAmpFg::TypePlatePreAmpFg(IUBlaze& ublaze, const BusModule& address,
                                     const UBlazeClientFactories& factories, const DefaultTpValues& defaults,
                                     AmpType type)
    : TypePlateAmp(ublaze, address, factories, defaults, type)
{
    connectAssemblyCalSetter();
    connectCalSetter();
}

TypePlatePreAmpFg::TypePlatePreAmpFg(IUBlaze& ublaze, const BusModule& address, const DefaultTpValues& defaults,
                                     AmpType type)
    : TypePlatePreAmpFg(ublaze, address, UBlazeClientFactories(), defaults, type)
{
}

TypePlatePreAmpFg::~TypePlatePreAmpFg() = default;

// The assembly values are published as one record, not field by field, so there is a single `set`
// that takes the setting as an argument where the other calibrations have one function per field.
void TypePlatePreAmpFg::connectAssemblyCalSetter()
{
    m_assemblyCalSet.store = [this] { return setAssemblyCal(); };
    m_assemblyCalSet.set = [this](AssemblySetting setting, std::uint32_t value) {
        return setAssemblyValue(setting, value);
    };
}

void TypePlatePreAmpFg::connectCalSetter()
{
    const auto& typeplateRead = baseBoard().typeplateRead();
    // As for the CDE amp calibration, the store's result replaces the flag that `read` reports.
    m_calSet.store = [this] {
        m_calRead = setCal();
        return m_calRead.load();
    };
    m_calSet.gain0dB = assignFunc(typeplateRead, m_cal.gain0dB);
    m_calSet.rfIn = assignFunc(typeplateRead, m_cal.rfIn);
}

// Changes one field of the assembly record in memory; nothing reaches the EEPROM until the store.
// A setting without a row gives false, and so does any call before the typeplate was read.
bool TypePlatePreAmpFg::setAssemblyValue(AssemblySetting setting, std::uint32_t value)
{
    if (!baseBoard().typeplateRead()) {
        KX_HW_LOG(warning, "Can not set value if no read was called before!");
        return false;
    }
    const AssemblyRow* row = rowOf(setting);
    KX_HW_LOG(info, "change preAmp assembly cal value " << (row != nullptr ? row->name : "") << " to " << value);
    // Held from the copy to the assignment. If two threads set vGateHmc998 and odrRef at once
    // without it, both would start from the same record and the later assignment would undo the
    // earlier change.
    std::lock_guard lock(m_assemblyMutex);
    auto record = m_assemblyCal.value();
    // The row is tested first, so an unknown setting never reaches the member pointer. The copy
    // then goes back unchanged.
    const bool changed = row != nullptr && assignVal(record.*(row->field), value, row->maximum);
    // Assigned also when refused: the record's listeners hear the value
    // that stands.
    m_assemblyCal = record;
    return changed;
}

bool TypePlatePreAmpFg::read()
{
    if (!TypePlateAmp::read()) {
        return false;
    }
    // Assembly mutex first, EEPROM mutex second, the same order as in setAssemblyCal. Reversing it
    // in one place would let a read and a store block each other for good.
    std::lock_guard assemblyLock(m_assemblyMutex);
    std::lock_guard eepromLock(m_eepromMutex);
    try {
        readAssemblyCal();
    } catch (const kxeepromdata2::EepromException& e) {
        KX_HW_LOG(error, "Can not read preAmpFg assembly cal: " << e.what());
    }
    try {
        readCal();
    } catch (const kxeepromdata2::EepromException& e) {
        KX_HW_LOG(error, "Can not read preAmpFg cal: " << e.what());
    }
    // Both blocks count here, unlike the CDE module, where only the amp calibration decides. One
    // unreadable block still leaves the other one published.
    return m_assemblyRead && m_calRead;
}

// Replaces the whole record, so callers must hold m_assemblyMutex as well as the EEPROM mutex;
// otherwise a setter working on its copy could put old values back.
void TypePlatePreAmpFg::readAssemblyCal()
{
    m_assemblyCal = baseBoard().interpreter().get<PreAmpAssemblyCalConverter>(kPreAmpCalBlock);
    m_assemblyRead = true;
}

void TypePlatePreAmpFg::readCal()
{
    // No version is remembered here, because setCal writes version 1 whatever was read.
    publish(m_cal, baseBoard().interpreter().get<PreAmpFgCalConverter>(kPreAmpFgCalBlock));
    m_calRead = true;
}

bool TypePlatePreAmpFg::setAssemblyCal()
{
    if (!mayStore(baseBoard())) {
        return false;
    }
    // Held through the write and the re-read, so a setter cannot change the record between the
    // copy that is stored and the one that is published afterwards.
    std::lock_guard assemblyLock(m_assemblyMutex);
    std::lock_guard eepromLock(m_eepromMutex);
    KX_HW_LOG(info, "Write preAmpFg assembly cal to eeprom...");
    auto record = m_assemblyCal.value();
    // The version is fixed, not taken from the block: one read with version 2 is stored with
    // version 1. It is published before the write, so memory shows it even if the write fails.
    record.version = 1;
    m_assemblyCal = record;
    return storeBlock<PreAmpAssemblyCalConverter>(baseBoard(), kPreAmpCalBlock, record,
                                                  "Can not store preAmpFg assembly cal", [this] { readAssemblyCal(); });
}

bool TypePlatePreAmpFg::setCal()
{
    if (!mayStore(baseBoard())) {
        return false;
    }
    // The EEPROM mutex is enough, since m_cal is not part of the assembly record that
    // m_assemblyMutex guards.
    std::lock_guard lock(m_eepromMutex);
    KX_HW_LOG(info, "Write preAmpFg cal to eeprom...");
    m_cal.version = 1u;
    return storeBlock<PreAmpFgCalConverter>(baseBoard(), kPreAmpFgCalBlock, recordOf(m_cal),
                                            "Can not store preAmpFg cal", [this] { readCal(); });
}

} // namespace businesslogic::vtx::hw

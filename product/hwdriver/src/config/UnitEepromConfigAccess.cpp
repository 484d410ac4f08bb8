/*
 * Moves the unit and the device master configuration between m_conf and their EEPROM blocks. On a
 * read, readBlock fetches the packed record and converts it, and readConf then copies the result
 * into m_conf or falls back to placeholder values. connectSetter wires the setters to the m_conf
 * fields and puts checks on some of them, so a value that cannot be stored is refused on entry.
 * writeConf converts m_conf back and stores the record. An EepromException ends as a log entry and
 * false in either direction.
 */
#include "config/UnitEepromConfigAccess.h"

#include <optional>
#include <stdexcept>
#include <string>

#include "config/ConfigRecords.h"
#include "typeplate/TypeplateHelpers.h"

namespace businesslogic::vtx::hw {

using kxeepromdata2::converter::DeviceMasterConfConverter;
using kxeepromdata2::converter::UnitConfigConverter;
using tarvel::vop::vtx::enums::TypeProduct;
using tarvel::vop::vtx::enums::TypeUnit;

namespace {

/// The conf of block `id`, or nothing with `reason` set: the interpreter's
/// text, or the type code without a table entry.
template <class Converter, class Packed, class Read>
std::optional<typename Converter::unpacked_t> readBlock(Read read, const char* codeName,
                                                        std::uint8_t (*code)(const Packed&), std::string& reason)
{
    // Declared outside both try blocks because the second handler still needs the raw record to
    // name the code that failed to convert.
    Packed record;
    try {
        record = read();
    } catch (const kxeepromdata2::EepromException& e) {
        reason = e.what();
        return std::nullopt;
    }
    // Kept apart from the read: an out_of_range here means the record arrived but its code has no
    // table entry.
    try {
        return Converter::convert(record);
    } catch (const std::out_of_range& e) {
        // std::to_string promotes the byte to int, so code 45 reads "unit type code 45: ..." and
        // not as a character.
        reason = std::string(codeName) + " " + std::to_string(code(record)) + ": " + e.what();
        return std::nullopt;
    }
}

/// Refuses, with an error, a name the block's field cannot hold.
auto nameFits(std::size_t max)
{
    // Captures max by value, since the returned check outlives this call.
    return [max](const std::string& name) {
        // A name of exactly max characters still fits: with a limit of 23, 23 pass and 24 are
        // refused.
        if (name.size() > max) {
            KX_HW_LOG(error, "setNameOfType name of " << name.size() << " characters is longer than " << max);
            return false;
        }
        return true;
    };
}

} // namespace

UnitEepromConfigAccess::UnitEepromConfigAccess(kxeepromdata2::IEepromInterpreter& interpreter)
    : EepromConfigAccess(interpreter)
{
}

bool UnitEepromConfigAccess::readConf()
{
    std::string reason;
    // The lambda fetches the record only inside readBlock, so its EepromException is caught there.
    // reason has content only when read comes back empty.
    const auto read = readBlock<UnitConfigConverter, User12002Packed>(
        [this] { return readRecord<User12002Packed>(config::kUnitBlock); }, "unit type code",
        +[](const User12002Packed& r) { return static_cast<std::uint8_t>(r.unitType); }, reason);
    if (!read) {
        KX_HW_LOG(warning, "Can not read unit conf user block: " << reason);
        // The name first: observers of the type see the name that goes with it.
        m_conf.nameOfType = std::string(config::kUnitNameMax, '-');
        m_conf.type = TypeUnit::undefined;
        // leadByte keeps its earlier value on this path.
        return false;
    }
    m_conf.leadByte = read->leadByte.value();
    m_conf.type = read->type.value();
    m_conf.nameOfType = read->nameOfType.value();
    return true;
}

void UnitEepromConfigAccess::connectSetter(const std::atomic<bool>& typeplateRead)
{
    m_confSet.setType = assignFunc(typeplateRead, m_conf.type);
    m_confSet.setNameOfType = assignFunc(typeplateRead, m_conf.nameOfType);
    // Must follow the assignment above: the guard is put on the setter just stored, and assigning
    // afterwards would replace it.
    guardSetter(m_confSet.setNameOfType, nameFits(config::kUnitNameMax));
}

bool UnitEepromConfigAccess::writeConf()
{
    KX_HW_LOG(info, "Write unit configuration to eeprom");
    try {
        // The conversion sits inside the try as well, so an EepromException from either step ends
        // as false.
        return storeRecord(config::kUnitBlock, UnitConfigConverter::convert(m_conf));
    } catch (const kxeepromdata2::EepromException& e) {
        KX_HW_LOG(error, "Can not update unit conf values: " << e.what());
        return false;
    }
}

DeviceMasterEepromConfigAccess::DeviceMasterEepromConfigAccess(kxeepromdata2::IEepromInterpreter& interpreter)
    : EepromConfigAccess(interpreter)
{
}

bool DeviceMasterEepromConfigAccess::readConf()
{
    std::string reason;
    const auto read = readBlock<DeviceMasterConfConverter, User12003Packed>(
        [this] { return readRecord<User12003Packed>(config::kDeviceMasterBlock); }, "product type code",
        +[](const User12003Packed& r) { return r.productType; }, reason);
    if (!read) {
        KX_HW_LOG(warning, "Can not read device master conf user block: " << reason);
        // Only the name is replaced; leadByte, like the product type, stays as it was.
        m_conf.nameOfType = std::string(config::kDeviceNameMax, '-');
        return false;
    }
    m_conf.leadByte = read->leadByte.value();
    m_conf.productType = read->productType.value();
    m_conf.nameOfType = read->nameOfType.value();
    return true;
}

void DeviceMasterEepromConfigAccess::connectSetter(const std::atomic<bool>& typeplateRead)
{
    m_confSet.setProductType = assignFunc(typeplateRead, m_conf.productType);
    guardSetter(m_confSet.setProductType, [](TypeProduct type) {
        // Asks the same code table as writeConf, so a type accepted here is not turned down there
        // for lack of a code.
        if (!productTypeCode(type)) {
            KX_HW_LOG(error, "setProductType " << type << " has no stored code");
            return false;
        }
        return true;
    });
    m_confSet.setNameOfType = assignFunc(typeplateRead, m_conf.nameOfType);
    guardSetter(m_confSet.setNameOfType, nameFits(config::kDeviceNameMax));
}

bool DeviceMasterEepromConfigAccess::writeConf()
{
    KX_HW_LOG(info, "Write device master configuration to eeprom");
    const TypeProduct type = m_conf.productType.value();
    // The setter's guard does not cover a value already in m_conf, such as the one left after a
    // failed read, so the type is checked again before anything is stored.
    if (!productTypeCode(type)) {
        // Refused rather than stored as some other product.
        KX_HW_LOG(error, "Can not update device master conf values: " << type << " has no stored code");
        return false;
    }
    try {
        return storeRecord(config::kDeviceMasterBlock, DeviceMasterConfConverter::convert(m_conf));
    } catch (const kxeepromdata2::EepromException& e) {
        KX_HW_LOG(error, "Can not update device master conf values: " << e.what());
        return false;
    }
}

} // namespace businesslogic::vtx::hw

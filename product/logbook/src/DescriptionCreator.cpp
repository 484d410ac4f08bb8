/*
 * Turns an entry's device, unit, code and parameter text into the readable description, written
 * into the entry itself. The device and unit prefix comes first, then a text chosen by generation
 * is appended. The service variant runs the same path and adds a remark, but keeps the free text
 * of entries without a number. A false result means that no text could be made, and the
 * description may then hold the prefix alone.
 */
#include "lgb/DescriptionCreator.h"

#include <json/value.h>

#include "Tags.h"
#include "TarvelVop/converter/vtx/enums/TypeProductConverter.h"
#include "TarvelVop/detail/Enumeration.h"
#include "lgb/Entry.h"
#include "lgb/TextCreator.h"
#include "tarvel/system/Exception.h"
#include "tarvel/system/JsonUtility.h"
#include "tarvel/system/Log.h"

namespace lgb {

using tarvel::vop::vtx::enums::Generation;
using tarvel::vop::vtx::enums::LogbookEntryType;
using tarvel::vop::vtx::enums::TypeProduct;
using tarvel::vop::vtx::structs::LogbookEntry;

DescriptionCreator::~DescriptionCreator() = default;

bool DescriptionCreator::create(LogbookEntry& entry)
{
    TARVEL_LOG(debug, kVTxTag, "src/DescriptionCreator create " << entryStr(entry));
    // Assigns rather than appends, so a stored description is dropped here; the later steps rely
    // on this and only append.
    entry.description = UnitDeviceDescriptionCreator::create(entry);
    if (entry.details.generation == Generation::VTA520) {
        return create520(entry);
    }
    return createVTx(entry);
}

bool DescriptionCreator::createVTx(LogbookEntry& entry)
{
    // Number 0 has no text to look up, so such an entry ends here with just its prefix.
    if (isServiceOnly(entry)) {
        TARVEL_LOG(error, kVTxTag, "createVTx entry is service only: " << entryStr(entry));
        return false;
    }
    try {
        const code::Code code(static_cast<unsigned>(entry.code), entry.type);
        // A text that throws is never appended, so the catch below leaves the prefix unchanged.
        entry.description += createText(code, entry.details.params);
        entry.description += descriptionEnd(entry.type);
    } catch (const tarvel::system::Exception& e) {
        TARVEL_LOG(error, kVTxTag, "createVTx " << tarvel::system::extractErrorMessage(e));
        return false;
    }
    TARVEL_LOG(debug, kVTxTag, "src/DescriptionCreator createVTx " << entryStr(entry));
    return true;
}

bool DescriptionCreator::create520(LogbookEntry& entry)
{
    try {
        // Both parameters are read before the description is touched, so a failed conversion
        // leaves no half-built text behind the prefix.
        const Json::Value params = tarvel::system::JsonUtility::toJsonValue(entry.details.params);
        const std::string text = params["text"].asString();
        const TypeProduct product = tarvel::vop::vtx::enums::TypeProductConverter::fromJsonToVal(params["typeProduct"]);
        entry.description += tarvel::vop::detail::enumText(product).value_or("");
        entry.description += ' ';
        entry.description += text;
    } catch (const tarvel::system::Exception& e) {
        TARVEL_LOG(error, kVTxTag, "create520 " << tarvel::system::extractErrorMessage(e));
        return false;
    }
    TARVEL_LOG(debug, kVTxTag, "src/DescriptionCreator create520 " << entryStr(entry));
    return true;
}

std::string DescriptionCreator::createText(const code::Code& code, const std::string& params) const
{
    switch (code.type()) {
    case LogbookEntryType::warning: return WarningTextCreator().create(code, params);
    case LogbookEntryType::error: return ErrorTextCreator().create(code, params);
    case LogbookEntryType::info: return InfoTextCreator().create(code, params);
    }
    // Reached only for a type value outside the three cases.
    return unknownEntryText;
}

bool ServiceDescriptionCreator::create(LogbookEntry& entry)
{
    // Must come before the base call, which would overwrite the free text and return false.
    if (isServiceOnly(entry)) {
        entry.description = UnitDeviceDescriptionCreator::create(entry) + entry.description;
        return true;
    }
    if (!DescriptionCreator::create(entry)) {
        return false;
    }
    try {
        const std::string remark =
            tarvel::system::JsonUtility::toJsonValue(entry.details.params)["service"].asString();
        if (!remark.empty()) {
            entry.description += ' ';
            entry.description += remark;
        }
    } catch (const tarvel::system::Exception& e) {
        // The remark is optional: the description is already complete, so a failure here still
        // counts as success.
        TARVEL_LOG(error, kVTxTag, "create " << tarvel::system::extractErrorMessage(e));
    }
    return true;
}

std::string UnitDeviceDescriptionCreator::create(const LogbookEntry& entry)
{
    // Unit and device travel as 64-bit numbers but are 32-bit on the units.
    const auto device = static_cast<std::int32_t>(static_cast<std::uint32_t>(entry.details.device));
    const auto unit = static_cast<std::int32_t>(static_cast<std::uint32_t>(entry.details.unit));
    // Negative means unset. With both unset there is no prefix, which also keeps createString from
    // getting two empty texts.
    if (entry.details.unit < 0 && entry.details.device < 0) {
        return {};
    }
    return createString(getStr(entry.details.device >= 0, device), getStr(entry.details.unit >= 0, unit));
}

// Validity is passed separately because 0 is a real number: device 0 gives "0", an unset one the
// empty text.
std::string getStr(bool valid, std::int32_t number) { return valid ? std::to_string(number) : std::string(); }

// Needs at least one non-empty argument. "0" and "1" give "Device 0, Unit 1: ", an empty device
// with unit "3" gives "Unit 3: ".
std::string createString(const std::string& device, const std::string& unit)
{
    std::string text;
    if (!device.empty() && !unit.empty()) {
        text = "Device " + device + ", Unit " + unit;
    } else if (!device.empty()) {
        text = "Device " + device;
    } else {
        text = "Unit " + unit;
    }
    return text + ": ";
}

} // namespace lgb

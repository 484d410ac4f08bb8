/*
 * Builds type plates of texts from three sources: one-line software files, a numeric ident, and
 * the text lines of a system information listing. Software and ident data are published through
 * setStringTypeplate(), which makes the texts UTF-8, fills in the derived fields and fires the
 * signals in a fixed order. The two functions that parse listings, for the hardware type plate and
 * the BIOS version, only return their result and signal nothing.
 */
#include "kxtypeplate/StringTypeplateFunctions.h"

#include "TypeplateLog.h"

#include <kxeepromdata2/helper/StringHelper.h>
#include <kxeepromdata2/types/Date.h>
#include <tarvel/system/RootDir.h>
#include <tarvel/system/Utf8.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <regex>
#include <sstream>
#include <string_view>

namespace kxtypeplate {

using tarvel::vop::common::StringTypeplate;

namespace {

/// A pair value (first * step + second) as its text "first.second", each
/// half zero-padded to the digits of `step`. Formatted here rather than
/// through the checked EEPROM type: an ident that reached us is published
/// as it is, never refused.
std::string pairText(std::uint64_t value, std::uint64_t step, unsigned int digits)
{
    // With step 10000 and four digits, 12345678 becomes "1234.5678" and 50007 becomes "0005.0007".
    return kxeepromdata2::helper::toStringWithWidth(value / step, digits) + "." +
           kxeepromdata2::helper::toStringWithWidth(value % step, digits);
}

/// Texts come from EEPROMs and files that other tools wrote; the framework
/// refuses a node text that is not UTF-8, which at start would stop the
/// service. Such a text is read as Latin-1, the one-byte code older tools
/// use, so every byte stays visible and nothing is refused.
void makeUtf8(std::string& text, std::string_view field)
{
    if (tarvel::system::isValidUtf8(text)) {
        return;
    }
    std::string utf8;
    // A Latin-1 byte becomes at most two UTF-8 bytes, so one allocation is enough.
    utf8.reserve(text.size() * 2);
    for (const unsigned char byte : text) {
        if (byte < 0x80) {
            utf8.push_back(static_cast<char>(byte));
        } else {
            // The top two bits go into the first byte and the low six into the second: 0xE9
            // becomes 0xC3 0xA9.
            utf8.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            utf8.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    KXTYPEPLATE_LOG(warning, "type plate text " << field << " is not UTF-8; read as Latin-1: '" << utf8 << "'");
    text = std::move(utf8);
}

StringTypeplate readTypeplate(const std::string& directory)
{
    // Only the four texts that have a file are set. A missing file leaves its text empty and does
    // not stop the others from being read.
    StringTypeplate typeplate;
    typeplate.name = getSwName(directory);
    typeplate.version = getSwVersion(directory);
    typeplate.partNumber = getSwPartNumber(directory);
    typeplate.productDate = getSwBuildDate(directory);
    return typeplate;
}

/// The text behind `key` in `line` to the end of the line, when the line
/// holds the key.
bool valueOf(const std::string& line, std::string_view key, std::string& value)
{
    // The key may stand anywhere in the line, so indented lines match too: "  Version: 2" gives
    // "2". Without a match, value keeps what it held, which the callers rely on.
    const auto position = line.find(key);
    if (position == std::string::npos) {
        return false;
    }
    value = line.substr(position + key.size());
    return true;
}

} // namespace

// Gives the first line without its line feed. A file that can not be opened gives an empty text,
// so callers can not tell it from an empty file.
std::string readFromFile(const std::string& path)
{
    std::ifstream in(tarvel::system::rootPath(path));
    if (!in) {
        return {};
    }
    std::string line;
    std::getline(in, line);
    return line;
}

std::string getSwName(const std::string& directory)
{
    // The directory is simply put in front, so it must end with a slash; the same holds for the
    // three functions below.
    return readFromFile(directory + "sw_name");
}

std::string getSwVersion(const std::string& directory)
{
    return readFromFile(directory + "sw_version");
}

std::string getSwPartNumber(const std::string& directory)
{
    return readFromFile(directory + "sw_partnumber");
}

std::string getSwBuildDate(const std::string& directory)
{
    return readFromFile(directory + "sw_productdate");
}

std::string createPartNumberVariant(const std::string& partNumber, const std::string& variant, bool kSeparator)
{
    // Part number "1234.5678" and variant "02" give "1234.5678K02" with kSeparator and
    // "1234.5678.02" without. An empty variant still leaves the separator at the end.
    return partNumber + (kSeparator ? "K" : ".") + variant;
}

// Works on its own copy, so the conversions, the default manufacturer and the derived fields do
// not reach the caller's type plate.
void setStringTypeplate(StringTypeplate typeplate, StringTypeplateSignals& signals, bool kSeparator)
{
    makeUtf8(typeplate.name, "name");
    makeUtf8(typeplate.manufacturer, "manufacturer");
    makeUtf8(typeplate.partNumber, "partNumber");
    makeUtf8(typeplate.serialNumber, "serialNumber");
    makeUtf8(typeplate.productDate, "productDate");
    makeUtf8(typeplate.variant, "variant");
    makeUtf8(typeplate.productIndex, "productIndex");
    makeUtf8(typeplate.readCode, "readCode");
    makeUtf8(typeplate.testInstruction, "testInstruction");
    makeUtf8(typeplate.hwCode, "hwCode");
    makeUtf8(typeplate.version, "version");
    if (typeplate.manufacturer.empty()) {
        typeplate.manufacturer = kDefaultManufacturer;
    }
    // Overwrites whatever the caller put into these two fields. It has to come after the
    // conversions above, so that the joined text is made of valid UTF-8 parts.
    typeplate.partNumberVariant = createPartNumberVariant(typeplate.partNumber, typeplate.variant, kSeparator);
    typeplate.kMat = typeplate.partNumberVariant;

    // Subscribers rely on this order: the whole type plate comes last, after
    // every single text.
    signals.name.assign_and_signal(typeplate.name);
    signals.manufacturer.assign_and_signal(typeplate.manufacturer);
    signals.partNumber.assign_and_signal(typeplate.partNumber);
    signals.serialNumber.assign_and_signal(typeplate.serialNumber);
    signals.productDate.assign_and_signal(typeplate.productDate);
    signals.variant.assign_and_signal(typeplate.variant);
    signals.productIndex.assign_and_signal(typeplate.productIndex);
    signals.readCode.assign_and_signal(typeplate.readCode);
    signals.testInstruction.assign_and_signal(typeplate.testInstruction);
    signals.hwCode.assign_and_signal(typeplate.hwCode);
    signals.version.assign_and_signal(typeplate.version);
    signals.partNumberVariant.assign_and_signal(typeplate.partNumberVariant);
    signals.kMat.assign_and_signal(typeplate.kMat);
    // The move empties the local type plate, which is one more reason for this line to stay last.
    signals.stringTypeplate.assign_and_signal(std::move(typeplate));
}

StringTypeplate setSoftwareTypeplate(StringTypeplateSignals& signals, bool kSeparator)
{
    StringTypeplate typeplate = readTypeplate(kSoftwareDirectory);
    setStringTypeplate(typeplate, signals, kSeparator);
    // Returns the texts as read from the files, not the completed form that was signalled.
    return typeplate;
}

StringTypeplate setFactoryImageTypeplate(StringTypeplateSignals& signals, bool kSeparator)
{
    StringTypeplate typeplate = readTypeplate(kFactoryImageDirectory);
    setStringTypeplate(typeplate, signals, kSeparator);
    return typeplate;
}

// The masks keep the low bits that each field uses, 32 for the part number, 8 for the variant and
// 16 for the date and the pair values; higher bits are dropped without an error. A product index
// of 305 becomes "03.05". Manufacturer and version have no source in the ident and are not set
// here.
StringTypeplate getStringTypeplate(const tarvel::vop::common::typeplate::Ident& ident)
{
    StringTypeplate typeplate;
    typeplate.name = ident.name;
    typeplate.partNumber = pairText(ident.partNumber & 0xFFFFFFFFu, 10000, 4);
    typeplate.variant = kxeepromdata2::helper::toStringWithWidth(ident.variant & 0xFFu, 2);
    typeplate.serialNumber = std::to_string(ident.serialNumber);
    typeplate.productDate =
        kxeepromdata2::types::Date(static_cast<unsigned short>(ident.productDate & 0xFFFFu)).toString();
    typeplate.productIndex = pairText(ident.productIndex & 0xFFFFu, 100, 2);
    typeplate.hwCode = std::to_string(ident.hwCode);
    typeplate.readCode = std::to_string(ident.readCode);
    typeplate.testInstruction = pairText(ident.testInstruction & 0xFFFFu, 100, 2);
    return typeplate;
}

void setStringTypeplateIdent(const tarvel::vop::common::typeplate::Ident& ident, StringTypeplateSignals& signals,
                             bool kSeparator)
{
    setStringTypeplate(getStringTypeplate(ident), signals, kSeparator);
}

StringTypeplate getHwTypeplateFromHwString(const std::string& systemInformation)
{
    // A variant is only split off behind a part number of at least
    // "xxxx.": "1234.02" is a part number without variant.
    constexpr std::size_t kShortestVariantPoint = 4;

    StringTypeplate typeplate;
    std::istringstream lines(systemInformation);
    std::string line;
    while (std::getline(lines, line)) {
        // Each call changes its field only if the line holds the key, so the lines may come in any
        // order; when a key occurs again, the last one counts.
        valueOf(line, "Manufacturer: ", typeplate.manufacturer);
        if (valueOf(line, "SKU Number: ", typeplate.partNumber)) {
            // In "1234.5678.02" the last point is at position 9, so the variant is "02". In
            // "1234.02" it is at position 4, which is not beyond the limit.
            const auto point = typeplate.partNumber.rfind('.');
            if (point != std::string::npos && point > kShortestVariantPoint) {
                typeplate.variant = typeplate.partNumber.substr(point + 1);
            }
        }
        valueOf(line, "Product Name: ", typeplate.name);
        valueOf(line, "Serial Number: ", typeplate.serialNumber);
        valueOf(line, "Version: ", typeplate.productIndex);
    }
    // Reached when there is no SKU line or its text is empty; the zeros keep the usual form of a
    // part number and variant.
    if (typeplate.partNumber.empty()) {
        typeplate.partNumber = "0000.0000";
        typeplate.variant = "00";
    }
    return typeplate;
}

std::string parseBIOSVersion(const std::string& biosInformation, const std::string& memoryText)
{
    std::string result;
    std::istringstream lines(biosInformation);
    std::string line;
    std::string revision;
    while (std::getline(lines, line)) {
        if (valueOf(line, "BIOS Revision: ", revision)) {
            // A later revision line replaces an earlier one. Without any such line the result
            // stays empty and the memory text is not looked at.
            result = "BIOS " + revision;
        }
    }
    if (!result.empty() && !memoryText.empty()) {
        // Static, because compiling a regular expression is costly and the pattern does not
        // change. With revision "5.19" and a memory text holding "A1.05", the result is "BIOS 5.19
        // (A1.05)".
        static const std::regex memoryRevision(R"(([A-Z]{1,2}\d.\d\d))", std::regex::ECMAScript);
        std::smatch match;
        if (std::regex_search(memoryText, match, memoryRevision)) {
            result += " (" + match.str(1) + ")";
        }
    }
    return result;
}

} // namespace kxtypeplate

#pragma once

// The string type plates: the software and factory-image identities read
// from one-line files of the installation, numeric identities turned into
// texts, their completion and publication on StringTypeplateSignals, and the
// parsers of a PC's system-information and BIOS texts. All functions keep no
// state and run on the caller's thread.

#include <TarvelVop/converter/common/StringTypeplate.h>
#include <TarvelVop/converter/common/typeplate/Ident.h>
#include <kxtypeplate/StringTypeplateSignals.h>

#include <string>

namespace kxtypeplate {

/// The installation folders of the identity files (absolute, under the root
/// prefix when reading), each ending in a slash.
inline constexpr const char* kSoftwareDirectory = "/opt/velmora/etc/";
inline constexpr const char* kFactoryImageDirectory = "/opt/velmora/etc/factoryImage/";

/// The manufacturer of every string type plate that arrives without one.
inline constexpr const char* kDefaultManufacturer = "VELMORA";

/// The first line of the file at `path` (an absolute path goes through the
/// root prefix), without its line feed; nothing else is trimmed (a carriage
/// return stays). Empty text when the file cannot be opened or is empty.
std::string readFromFile(const std::string& path);

/// readFromFile of `directory` (ending in a slash) + "sw_name",
/// "sw_version", "sw_partnumber" or "sw_productdate".
std::string getSwName(const std::string& directory);
std::string getSwVersion(const std::string& directory);
std::string getSwPartNumber(const std::string& directory);
std::string getSwBuildDate(const std::string& directory);

/// `partNumber`, then "K" when `kSeparator` is set or "." otherwise, then
/// `variant`.
std::string createPartNumberVariant(const std::string& partNumber, const std::string& variant, bool kSeparator);

/// Completes a copy of `typeplate` (an empty manufacturer becomes "VELMORA",
/// partNumberVariant and kMat from part number, separator and variant) and
/// publishes it: the thirteen texts in the order name, manufacturer,
/// partNumber, serialNumber, productDate, variant, productIndex, readCode,
/// testInstruction, hwCode, version, partNumberVariant, kMat, then the whole
/// type plate. Every value signals, changed or not. Exceptions of the values
/// (a lock that cannot be taken) propagate.
void setStringTypeplate(tarvel::vop::common::StringTypeplate typeplate, StringTypeplateSignals& signals,
                        bool kSeparator);

/// Reads name, version, partNumber and productDate from the software folder,
/// publishes them through setStringTypeplate and returns them as read
/// (without the completion).
tarvel::vop::common::StringTypeplate setSoftwareTypeplate(StringTypeplateSignals& signals, bool kSeparator);
/// The same for the factory-image folder.
tarvel::vop::common::StringTypeplate setFactoryImageTypeplate(StringTypeplateSignals& signals, bool kSeparator);

/// The texts of a numeric identity: part number "1234.5678", variant "02",
/// serial number, hardware code and read code in plain decimal, product date
/// "yyyy-mm-dd", product index and test instruction "12.34". Only the bits
/// an EEPROM ident block holds are used (32 of the part number, 16 of date,
/// index and test instruction, 8 of the variant). Manufacturer,
/// partNumberVariant, kMat and version stay empty. Throws nothing.
tarvel::vop::common::StringTypeplate getStringTypeplate(const tarvel::vop::common::typeplate::Ident& ident);

/// setStringTypeplate of getStringTypeplate(ident).
void setStringTypeplateIdent(const tarvel::vop::common::typeplate::Ident& ident, StringTypeplateSignals& signals,
                             bool kSeparator);

/// The hardware type plate of a PC from its system-information text:
/// "Manufacturer: ", "SKU Number: " (part number; the text after its last
/// point is the variant when that point is behind position 4), "Product
/// Name: ", "Serial Number: " and "Version: " (product index), each up to
/// the end of its line, the last line winning. Without a part number:
/// "0000.0000" and variant "00".
tarvel::vop::common::StringTypeplate getHwTypeplateFromHwString(const std::string& systemInformation);

/// "BIOS " and the text behind the last "BIOS Revision: " of `biosInformation`,
/// followed by " (<revision>)" when `memoryText` holds a revision such as
/// "R1.05"; empty without a revision line.
std::string parseBIOSVersion(const std::string& biosInformation, const std::string& memoryText);

} // namespace kxtypeplate

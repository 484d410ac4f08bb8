#pragma once

#include <TarvelVop/converter/common/StringTypeplate.h>

#include <string>

namespace kxtypeplate {

/// The login information document "/run/login-info.json" (under the root
/// prefix) for consumers outside the system: application, device category
/// and the key values of the hardware and software type plates. Written as
/// soon as both part numbers are known, and on every later call of either
/// setter. Not locked: the owner serialises calls.
class LoginInfo
{
public:
    LoginInfo(std::string applicationName, std::string deviceCategory);

    /// "/run/login-info.json", without the root prefix.
    std::string getFilePath() const;

    /// Takes name, partNumber, productDate and version; writes the document
    /// when the hardware part number is known.
    void setSWTypeplate(const tarvel::vop::common::StringTypeplate& software);
    /// Writes the document when the software part number is known.
    void setHWTypeplate(const std::string& serialNumber, const std::string& partNumber);

    /// The document: styled JSON (members in alphabetical order, three-space
    /// indentation, a line feed at the end), every value a string.
    std::string createJson() const;

    /// Writes `text` unchanged to `path` (under the root prefix), truncating
    /// the file. False, with an error log, when it cannot be opened.
    bool writeToFile(const std::string& path, const std::string& text) const;

private:
    void _write() const;

    std::string m_hwPartNumber;
    std::string m_hwSerialNumber;
    std::string m_swName;
    std::string m_swPartNumber;
    std::string m_swVersion;
    std::string m_swProductDate;
    std::string m_applicationName;
    std::string m_deviceCategory;
};

} // namespace kxtypeplate

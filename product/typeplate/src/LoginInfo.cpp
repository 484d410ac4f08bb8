/*
 * Gathers software and hardware type plate data and writes them as one JSON document to a file
 * under /run. The two setters may be called in either order: each stores its half and writes only
 * once the other half's part number is known. Every later call replaces the whole file.
 */
#include "kxtypeplate/LoginInfo.h"

#include "StyledJson.h"
#include "TypeplateLog.h"

#include <tarvel/system/RootDir.h>

#include <json/value.h>

#include <fstream>

namespace kxtypeplate {

namespace {
constexpr const char* kFilePath = "/run/login-info.json";
} // namespace

LoginInfo::LoginInfo(std::string applicationName, std::string deviceCategory)
    : m_applicationName(std::move(applicationName)), m_deviceCategory(std::move(deviceCategory))
{
}

std::string LoginInfo::getFilePath() const
{
    return kFilePath;
}

void LoginInfo::setSWTypeplate(const tarvel::vop::common::StringTypeplate& software)
{
    m_swName = software.name;
    m_swPartNumber = software.partNumber;
    m_swProductDate = software.productDate;
    m_swVersion = software.version;
    // A non-empty part number is the sign that the hardware half has arrived; as long as it is
    // empty, the software data are only kept.
    if (!m_hwPartNumber.empty()) {
        _write();
    }
}

void LoginInfo::setHWTypeplate(const std::string& serialNumber, const std::string& partNumber)
{
    m_hwSerialNumber = serialNumber;
    m_hwPartNumber = partNumber;
    if (!m_swPartNumber.empty()) {
        _write();
    }
}

std::string LoginInfo::createJson() const
{
    Json::Value document(Json::objectValue);
    document["applicationName"] = m_applicationName;
    document["deviceCategory"] = m_deviceCategory;
    document["hwTypeplate"]["partNumber"] = m_hwPartNumber;
    document["hwTypeplate"]["serialNumber"] = m_hwSerialNumber;
    document["swTypeplate"]["name"] = m_swName;
    document["swTypeplate"]["partNumber"] = m_swPartNumber;
    document["swTypeplate"]["productDate"] = m_swProductDate;
    document["swTypeplate"]["version"] = m_swVersion;
    return detail::toStyledJson(document);
}

bool LoginInfo::writeToFile(const std::string& path, const std::string& text) const
{
    KXTYPEPLATE_LOG(info, "Write '" << text << "' into file '" << path << "'");
    std::ofstream out(tarvel::system::rootPath(path), std::ios::out | std::ios::trunc | std::ios::binary);
    if (!out) {
        KXTYPEPLATE_LOG(error, "Can not write config file '" << path << "'");
        return false;
    }
    out << text;
    // The text may still sit in the stream's buffer, so an error such as a full disk can first
    // show on closing. That is why the stream is tested again afterwards.
    out.close();
    if (!out) {
        KXTYPEPLATE_LOG(error, "Can not write config file '" << path << "'");
        return false;
    }
    return true;
}

// The result is dropped: callers of the setters learn of a failed write only through the log.
void LoginInfo::_write() const
{
    writeToFile(getFilePath(), createJson());
}

} // namespace kxtypeplate

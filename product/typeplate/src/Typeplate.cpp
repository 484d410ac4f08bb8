/*
 * Publishes the software and factory image type plates and passes software and hardware identity
 * on to the login information, which a mutex guards.
 */
#include "kxtypeplate/Typeplate.h"

#include <kxtypeplate/LoginInfo.h>
#include <kxtypeplate/StringTypeplateFunctions.h>

namespace kxtypeplate {

Typeplate::Typeplate(const std::string& applicationName, const std::string& deviceCategory)
    : loginInfo(std::make_unique<LoginInfo>(applicationName, deviceCategory))
{
}

// Defined where LoginInfo is a complete type, as std::unique_ptr needs to delete it.
Typeplate::~Typeplate() = default;

void Typeplate::start()
{
    const tarvel::vop::common::StringTypeplate software = setSoftwareTypeplate(softwareSignals, false);
    {
        // Locks only the hand-over; setHwLoginInfos takes the same mutex, so it must not be called
        // from inside this block.
        const std::lock_guard<std::mutex> lock(m_loginInfoMutex);
        loginInfo->setSWTypeplate(software);
    }
    setFactoryImageTypeplate(factoryImageSignals, false);
}

void Typeplate::setHwLoginInfos(const std::string& serialNumber, const std::string& partNumber)
{
    const std::lock_guard<std::mutex> lock(m_loginInfoMutex);
    loginInfo->setHWTypeplate(serialNumber, partNumber);
}

} // namespace kxtypeplate

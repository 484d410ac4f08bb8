#pragma once

#include <kxtypeplate/StringTypeplateSignals.h>

#include <memory>
#include <mutex>
#include <string>

namespace kxtypeplate {

class LoginInfo;

/// Base of every product type plate: the software and factory-image type
/// plates and the login information document.
///
/// Threads: build, start and destroy on one thread; setHwLoginInfos may be
/// called from any thread.
class Typeplate
{
public:
    /// `applicationName` and `deviceCategory` go into the login information.
    Typeplate(const std::string& applicationName, const std::string& deviceCategory);
    virtual ~Typeplate();

    Typeplate(const Typeplate&) = delete;
    Typeplate& operator=(const Typeplate&) = delete;

    /// Publishes the software type plate (and hands it to the login
    /// information), then the factory-image type plate. Derived type plates
    /// call it at the end of their own start.
    virtual void start();

    /// Hands the hardware serial number and part number to the login
    /// information, which then writes its document when the software part
    /// number is known.
    void setHwLoginInfos(const std::string& serialNumber, const std::string& partNumber);

    StringTypeplateSignals softwareSignals;
    StringTypeplateSignals factoryImageSignals;

protected:
    std::unique_ptr<LoginInfo> loginInfo;

private:
    // LoginInfo keeps no lock of its own: serialises its setters and writes.
    std::mutex m_loginInfoMutex;
};

} // namespace kxtypeplate

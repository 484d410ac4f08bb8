#pragma once

#include <string>
#include <string_view>

#include "connection/DeviceConnectionCallbacks.h"
#include "connection/IFirmwareChecker.h"

namespace businesslogic::vtx {

/// The release part of a version text: up to the first "-" or "_", which
/// start a test build's suffix ("1.2.3-rc1" gives "1.2.3").
std::string removeTestVersionString(std::string_view version);

/// Compares the release parts of the units' firmware versions. A mismatch
/// trips the error reaction, then writes E28 through addLgbEntry.
/// Stateless apart from the callbacks; any thread.
class FirmwareChecker : public IFirmwareChecker
{
public:
    explicit FirmwareChecker(DeviceConnectionCallbacks callbacks);

    /// An empty callback that is needed throws std::bad_function_call.
    bool check(std::span<std::string> versions) const override;

private:
    const DeviceConnectionCallbacks m_callbacks;
};

} // namespace businesslogic::vtx

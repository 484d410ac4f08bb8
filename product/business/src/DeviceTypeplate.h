#pragma once

#include <string>

namespace businesslogic::vtx {

/// A device's serial number, which the business process's adapter copies
/// from the device's type plate. Owned by the device master.
///
/// Threads: no lock; the adapter sets the number once at start-up, before
/// readers use it.
class DeviceTypeplate
{
public:
    /// The name becomes `name` + ".Typeplate"; the serial number is empty.
    explicit DeviceTypeplate(std::string const& name);

    std::string const& Name() const { return m_name; }
    std::string const& SerialNo() const { return m_serialNo; }
    /// Logs the old and the new number and stores the new one.
    void SerialNo(std::string const& serialNo);

private:
    std::string m_name;
    std::string m_serialNo;
};

} // namespace businesslogic::vtx

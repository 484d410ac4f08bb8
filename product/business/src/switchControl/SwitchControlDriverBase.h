#pragma once

#include <string>

#include "switchControl/ISwitchControlDriver.h"

namespace businesslogic::vtx {

/// Number, name and address of a switch unit's driver. Immutable after
/// construction; any thread.
class SwitchControlDriverBase : public ISwitchControlDriver
{
public:
    SwitchControlDriverBase(unsigned index, std::string ipAddress);

    unsigned Index() const override { return m_index; }
    std::string const& Name() const override { return m_name; }
    std::string const& FullName(bool withAddress) override;
    std::string const& IpAddress() const override { return m_ipAddress; }

private:
    unsigned const m_index;
    std::string const m_name;
    std::string const m_ipAddress;
    // Both forms built once: FullName is called from the message thread,
    // the I/O threads' loggers and the callers' threads at once, so a cache
    // rebuilt on every call would be a data race.
    std::string const m_fullName;
    std::string const m_fullNameWithAddress;
};

} // namespace businesslogic::vtx

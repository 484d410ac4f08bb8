#pragma once

#include <array>

#include "unit/switchPort/SwitchPortSwitch.h"

namespace businesslogic::vtx {

/// A unit's two switch ports.
class ISwitchPorts
{
public:
    virtual ~ISwitchPorts() = default;
    /// Empties every port's setters.
    virtual void reset() = 0;
    /// Port `n`; std::out_of_range for 2 or more.
    virtual SwitchPortSwitch& port(unsigned n) = 0;
};

/// The business logic's model of the unit's switch ports (not the driver's
/// hw::SwitchPorts). The unit's hardware part creates it once; it lives as
/// long as the unit. Port 0 and port 1 know their numbers.
class SwitchPorts : public ISwitchPorts
{
public:
    SwitchPorts();

    void reset() override;
    SwitchPortSwitch& port(unsigned n) override;

private:
    std::array<SwitchPortSwitch, 2> m_ports;
};

} // namespace businesslogic::vtx

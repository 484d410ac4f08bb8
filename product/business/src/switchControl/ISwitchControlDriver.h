#pragma once

#include <functional>
#include <string>

namespace businesslogic::vtx {

/// The driver of one external RF switch unit as its switch drivers see it.
class ISwitchControlDriver
{
public:
    /// Takes the unit's contact byte (Expander2 input port 1) and returns
    /// what the caller makes of it.
    using EvaluateFunction = std::function<unsigned(unsigned)>;

    /// Stops the unit's communication and closes its connections.
    virtual ~ISwitchControlDriver() = default;

    /// The unit number.
    virtual unsigned Index() const = 0;
    /// "swCtl" and the unit number: swCtl0.
    virtual std::string const& Name() const = 0;
    /// Name(), with the address in parentheses when `withAddress`:
    /// "swCtl0 (fe80::1)". The reference stays valid as long as the driver.
    virtual std::string const& FullName(bool withAddress) = 0;
    /// The unit's address as configured.
    virtual std::string const& IpAddress() const = 0;
    /// Reads the unit's position contacts (two exchanges with the unit,
    /// blocking up to their time-outs) and returns `evaluate` of the contact
    /// byte; 255 when the unit gave no byte or `evaluate` is empty.
    virtual unsigned PositionGet(EvaluateFunction evaluate) = 0;
    /// Puts the low six bits of `value` into switch `switchNo`'s field of a
    /// positions word that nothing commands; logs the change and returns
    /// false.
    virtual bool SwitchUpdate(unsigned switchNo, unsigned value, unsigned unused) = 0;
};

} // namespace businesslogic::vtx

#pragma once

// One GPIO pin driven through the Linux sysfs GPIO interface, and the
// factory that hands pins out. Users see only these two interfaces.

#include <memory>
#include <string>

namespace sysfs {

enum class PinDirectionEn
{
    In = 0,
    Out = 1,
};

/// "in" for In, "out" for every other value: the texts of a pin's
/// "direction" file.
std::string directionToString(PinDirectionEn direction);

/// A pin is meant for one thread at a time. Failures are std::runtime_error
/// with texts "SysfsGpioImpl(<pin>): <message>". Calling order: create,
/// setIdAndExport, initialize, then getters and setters; destroying the pin
/// unexports it.
class ISysfsGpio
{
public:
    virtual ~ISysfsGpio() = default;

    /// Waits up to about 2.5 s for the exported pin to appear, then writes
    /// polarity, direction and level in that order. False when the pin did not
    /// appear or a write failed (the failure text goes to standard output).
    /// Throws only when setIdAndExport was not called.
    virtual bool initialize(bool activeLow, PinDirectionEn direction, bool value) = 0;
    /// Unexports the pin when its value file is accessible.
    virtual void deinitialize() = 0;
    /// The pin's value file can be opened for reading and writing.
    virtual bool isAccessible() = 0;
    /// Throws when the direction file cannot be written.
    virtual void setPinDirection(PinDirectionEn direction) = 0;
    /// "in" gives In, every other text Out. Throws when it cannot be read.
    virtual PinDirectionEn getPinDirection() = 0;
    /// Throws when the active_low file cannot be written.
    virtual void setActiveLow(bool activeLow) = 0;
    /// Throws when the file cannot be read; a text that is no number passes
    /// std::stoi's exception on.
    virtual bool getActiveLow() = 0;
    /// False when the value could not be written; never throws for that.
    virtual bool setValue(bool value) = 0;
    /// Throws as getActiveLow.
    virtual bool getValue() = 0;
    /// Remembers the pin number and exports the pin unless it is exported
    /// already. True only when the export was written.
    virtual bool setIdAndExport(unsigned int id) = 0;
    /// The pin number, -1 before setIdAndExport.
    virtual int getId() = 0;
};

class ISysfsGpioFactory
{
public:
    virtual ~ISysfsGpioFactory() = default;
    /// A new pin with its own file access, not yet exported.
    virtual std::unique_ptr<ISysfsGpio> create() const = 0;
};

} // namespace sysfs

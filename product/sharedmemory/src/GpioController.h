#pragma once

#include <memory>

#include "kxsharedmemory/IPlatform.h"
#include "sysfs/ISysfsGpio.h"

namespace kxsharedmemory {

/// The interrupt and reset lines as sysfs GPIO outputs. Destroying it
/// destroys the reset pin, then the interrupt pin; each unexports itself.
class GpioController : public IGpioController
{
public:
    /// Creates the interrupt pin, then the reset pin.
    explicit GpioController(const sysfs::ISysfsGpioFactory& factory);

    bool configureGpioIrq(unsigned int gpio) override;
    bool configureGpioReset(unsigned int gpio) override;
    bool triggerIrq() const override;
    bool triggerReset() const override;

private:
    static bool _configure(sysfs::ISysfsGpio& pin, unsigned int gpio);
    static bool _trigger(sysfs::ISysfsGpio& pin);

    // Declared in creation order, so the reset pin goes first.
    std::unique_ptr<sysfs::ISysfsGpio> m_irqPin;
    std::unique_ptr<sysfs::ISysfsGpio> m_resetPin;
};

} // namespace kxsharedmemory

#include "GpioController.h"

namespace kxsharedmemory {

GpioController::GpioController(const sysfs::ISysfsGpioFactory& factory)
    : m_irqPin(factory.create())
    , m_resetPin(factory.create())
{
}

bool GpioController::_configure(sysfs::ISysfsGpio& pin, unsigned int gpio)
{
    // The export result says nothing useful (false also for a pin exported
    // before); initialize's wait for the value file decides.
    pin.setIdAndExport(gpio);
    return pin.initialize(false, sysfs::PinDirectionEn::Out, false);
}

bool GpioController::_trigger(sysfs::ISysfsGpio& pin)
{
    // Two writes back to back: the MicroBlaze latches the edge.
    if (!pin.setValue(true)) {
        return false;
    }
    return pin.setValue(false);
}

bool GpioController::configureGpioIrq(unsigned int gpio)
{
    return _configure(*m_irqPin, gpio);
}

bool GpioController::configureGpioReset(unsigned int gpio)
{
    return _configure(*m_resetPin, gpio);
}

bool GpioController::triggerIrq() const
{
    return _trigger(*m_irqPin);
}

bool GpioController::triggerReset() const
{
    return _trigger(*m_resetPin);
}

} // namespace kxsharedmemory

/*
 * Binds the pin logic to a file access object of its own and forwards each call to it, adding no
 * state or locking. The factory hands such pins out through the interface.
 */
#include "sysfs/SysfsGpio.h"

namespace sysfs {

// No sleeper is passed, so waiting for the pin really sleeps.
SysfsGpio::SysfsGpio() : m_impl(m_fileIO)
{
}

// The destructor of m_impl calls deinitialize once more afterwards; that writes nothing if the
// value file has gone by then.
SysfsGpio::~SysfsGpio()
{
    try {
        deinitialize();
    } catch (...) {
        // A destructor passes nothing on; the pin stays exported.
    }
}

bool SysfsGpio::initialize()
{
    return initialize(false, PinDirectionEn::In, false);
}

bool SysfsGpio::initialize(bool activeLow, PinDirectionEn direction, bool value)
{
    return m_impl.initialize(activeLow, direction, value);
}

void SysfsGpio::deinitialize()
{
    m_impl.deinitialize();
}

bool SysfsGpio::isAccessible()
{
    return m_impl.isAccessible();
}

void SysfsGpio::setPinDirection(PinDirectionEn direction)
{
    m_impl.setPinDirection(direction);
}

PinDirectionEn SysfsGpio::getPinDirection()
{
    return m_impl.getPinDirection();
}

void SysfsGpio::setActiveLow(bool activeLow)
{
    m_impl.setActiveLow(activeLow);
}

bool SysfsGpio::getActiveLow()
{
    return m_impl.getActiveLow();
}

bool SysfsGpio::setValue(bool value)
{
    return m_impl.setValue(value);
}

bool SysfsGpio::getValue()
{
    return m_impl.getValue();
}

bool SysfsGpio::setIdAndExport(unsigned int id)
{
    return m_impl.setIdAndExport(id);
}

int SysfsGpio::getId()
{
    return m_impl.getId();
}

std::unique_ptr<ISysfsGpio> SysfsGpioFactory::create() const
{
    return std::make_unique<SysfsGpio>();
}

} // namespace sysfs

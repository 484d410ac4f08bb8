#pragma once

#include <memory>

#include "sysfs/FileIO.h"
#include "sysfs/ISysfsGpio.h"
#include "sysfs/SysfsGpioImpl.h"

namespace sysfs {

/// A pin with its own file access. Destroying it unexports the pin.
class SysfsGpio : public ISysfsGpio
{
public:
    SysfsGpio();
    ~SysfsGpio() override;
    SysfsGpio(const SysfsGpio&) = delete;
    SysfsGpio& operator=(const SysfsGpio&) = delete;

    /// initialize(false, In, false).
    bool initialize();
    bool initialize(bool activeLow, PinDirectionEn direction, bool value) override;
    void deinitialize() override;
    bool isAccessible() override;
    void setPinDirection(PinDirectionEn direction) override;
    PinDirectionEn getPinDirection() override;
    void setActiveLow(bool activeLow) override;
    bool getActiveLow() override;
    bool setValue(bool value) override;
    bool getValue() override;
    bool setIdAndExport(unsigned int id) override;
    int getId() override;

private:
    // Declared first: the pin logic refers to it and goes before it.
    FileIO m_fileIO;
    SysfsGpioImpl m_impl;
};

/// Stateless: a temporary factory is enough.
class SysfsGpioFactory : public ISysfsGpioFactory
{
public:
    std::unique_ptr<ISysfsGpio> create() const override;
};

} // namespace sysfs

#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "sysfs/ISysfsGpio.h"

namespace sysfs {

class IFileIO;

/// The pin logic over an IFileIO. Not locked: one thread at a time.
class SysfsGpioImpl
{
public:
    /// Sleeps for the given time; a signal does not shorten the sleep.
    using Sleeper = std::function<void(std::chrono::milliseconds)>;

    /// `fileIO` is not owned and must outlive the object. The sysfs base
    /// directory is taken through the root prefix now.
    explicit SysfsGpioImpl(IFileIO& fileIO, Sleeper sleeper = {});
    ~SysfsGpioImpl();
    SysfsGpioImpl(const SysfsGpioImpl&) = delete;
    SysfsGpioImpl& operator=(const SysfsGpioImpl&) = delete;

    bool initialize(bool activeLow, PinDirectionEn direction, bool value);
    void deinitialize();
    bool isAccessible();
    void setPinDirection(PinDirectionEn direction);
    PinDirectionEn getPinDirection();
    void setActiveLow(bool activeLow);
    bool getActiveLow();
    bool setValue(bool value);
    bool getValue();
    bool setIdAndExport(unsigned int id);
    int getId() const { return m_id; }

    /// Attempts and pause of the wait for an exported pin to appear.
    static constexpr int kAccessAttempts = 50;
    static constexpr std::chrono::milliseconds kAccessPause{50};

private:
    bool _exportGpio();
    void _checkInitialized() const;
    /// The first line of an attribute file; throws "error accessing <file>"
    /// followed by `errorSuffix` when it cannot be read.
    std::string _read(const char* attribute, const char* errorSuffix);
    void _write(const char* attribute, const std::string& text, const char* errorSuffix);
    [[noreturn]] void _throwError(const std::string& message) const;

    int m_id = -1;
    std::string m_gpioPath;
    IFileIO& m_fileIO;
    bool m_initialized = false;
    bool m_initializing = false;
    std::string m_baseDir;
    Sleeper m_sleeper;
};

} // namespace sysfs

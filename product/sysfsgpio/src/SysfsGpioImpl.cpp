/*
 * Drives a pin by reading and writing short texts in its attribute files through the IFileIO.
 * setIdAndExport fixes the number and directory that later calls build their paths from, and
 * initialize waits for the files and applies the settings. Until initialize runs, the getters and
 * setters throw.
 */
#include "sysfs/SysfsGpioImpl.h"

#include <cerrno>
#include <iostream>
#include <stdexcept>

#include <time.h>

#include "sysfs/IFileIO.h"
#include "tarvel/system/RootDir.h"

namespace sysfs {

namespace {

const std::string kGpioBaseDir = "/sys/class/gpio";

// nanosleep stores the unslept time back into `remaining`, so a retry after a signal sleeps only
// the rest. 50 ms becomes 0 s and 50000000 ns.
void sleepFully(std::chrono::milliseconds duration)
{
    timespec remaining{static_cast<time_t>(duration.count() / 1000),
                       static_cast<long>((duration.count() % 1000) * 1000000)};
    while (::nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

const char* boolText(bool value)
{
    return value ? "1" : "0";
}

} // namespace

std::string directionToString(PinDirectionEn direction)
{
    return direction == PinDirectionEn::In ? "in" : "out";
}

SysfsGpioImpl::SysfsGpioImpl(IFileIO& fileIO, Sleeper sleeper)
    : m_fileIO(fileIO)
    , m_baseDir(tarvel::system::rootPath(kGpioBaseDir))
    , m_sleeper(sleeper ? std::move(sleeper) : Sleeper(sleepFully))
{
}

SysfsGpioImpl::~SysfsGpioImpl()
{
    try {
        deinitialize();
    } catch (...) {
        // Nothing to report to: the pin stays exported.
    }
}

bool SysfsGpioImpl::isAccessible()
{
    return m_fileIO.fileIsAccessable(m_gpioPath + "value");
}

// Number 17 gives a path ending in "/gpio17/"; the trailing slash lets attribute names be appended
// directly.
bool SysfsGpioImpl::setIdAndExport(unsigned int id)
{
    m_id = static_cast<int>(id);
    m_gpioPath = m_baseDir + "/gpio" + std::to_string(id) + "/";
    return _exportGpio();
}

bool SysfsGpioImpl::_exportGpio()
{
    // The kernel refuses to export a pin twice, so one that is already accessible is left alone.
    // False therefore covers this case as well as a failed write.
    if (isAccessible()) {
        return false;
    }
    return m_fileIO.writeToFile(m_baseDir + "/export", std::to_string(m_id));
}

bool SysfsGpioImpl::initialize(bool activeLow, PinDirectionEn direction, bool value)
{
    if (m_id < 0) {
        _throwError("before initialize call the 'setIdAndExport' function");
    }
    bool accessible = false;
    for (int attempt = 0; attempt < kAccessAttempts; ++attempt) {
        // Lets the setters below pass _checkInitialized before the pin counts as initialized.
        m_initializing = true;
        if (isAccessible()) {
            accessible = true;
            break;
        }
        // 50 attempts with 50 ms pauses make the 2.5 s limit; a pin that is already there costs no
        // pause.
        m_sleeper(kAccessPause);
    }
    if (!accessible) {
        m_initializing = false;
        return false;
    }
    try {
        // Polarity goes first because the kernel interprets the level written later through
        // active_low.
        setActiveLow(activeLow);
        setPinDirection(direction);
        // setValue reports failure by its result; throwing here sends it down the same path as the
        // other two setters.
        if (!setValue(value)) {
            _throwError("error accessing " + m_gpioPath + "value for writing");
        }
    } catch (const std::runtime_error& e) {
        std::cout << e.what() << std::endl;
        m_initializing = false;
        return false;
    }
    m_initialized = true;
    return true;
}

// The result of the write is ignored, and the number and path are kept.
void SysfsGpioImpl::deinitialize()
{
    if (isAccessible()) {
        m_fileIO.writeToFile(m_baseDir + "/unexport", std::to_string(m_id));
    }
}

void SysfsGpioImpl::_checkInitialized() const
{
    if (!m_initialized && !m_initializing) {
        _throwError("Call the initialize function before accessing the gpio!");
    }
}

std::string SysfsGpioImpl::_read(const char* attribute, const char* errorSuffix)
{
    _checkInitialized();
    std::string text;
    if (!m_fileIO.readFromFile(m_gpioPath + attribute, text)) {
        _throwError("error accessing " + m_gpioPath + attribute + errorSuffix);
    }
    return text;
}

// `errorSuffix` only completes the message, as in "error accessing <path>direction for writing".
void SysfsGpioImpl::_write(const char* attribute, const std::string& text, const char* errorSuffix)
{
    _checkInitialized();
    if (!m_fileIO.writeToFile(m_gpioPath + attribute, text)) {
        _throwError("error accessing " + m_gpioPath + attribute + errorSuffix);
    }
}

void SysfsGpioImpl::setPinDirection(PinDirectionEn direction)
{
    _write("direction", directionToString(direction), " for writing");
}

PinDirectionEn SysfsGpioImpl::getPinDirection()
{
    return _read("direction", " for reading") == "in" ? PinDirectionEn::In : PinDirectionEn::Out;
}

void SysfsGpioImpl::setActiveLow(bool activeLow)
{
    _write("active_low", boolText(activeLow), "");
}

// stoi skips the need for an exact match: "0" gives false and any other number true.
bool SysfsGpioImpl::getActiveLow()
{
    return std::stoi(_read("active_low", "")) != 0;
}

// Bypasses _write so that a failed write returns false, but a call before initialize still throws.
bool SysfsGpioImpl::setValue(bool value)
{
    _checkInitialized();
    return m_fileIO.writeToFile(m_gpioPath + "value", boolText(value));
}

bool SysfsGpioImpl::getValue()
{
    return std::stoi(_read("value", "")) != 0;
}

// The prefix carries the pin number, which is -1 until setIdAndExport has run.
void SysfsGpioImpl::_throwError(const std::string& message) const
{
    throw std::runtime_error("SysfsGpioImpl(" + std::to_string(m_id) + "): " + message);
}

} // namespace sysfs

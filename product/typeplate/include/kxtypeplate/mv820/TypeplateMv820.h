#pragma once

#include <TarvelVop/converter/common/typeplate/Ident.h>
#include <TarvelVop/converter/common/typeplate/Statistics.h>
#include <kxtypeplate/IdentStatisticTypeplate.h>
#include <kxtypeplate/StringTypeplateSignals.h>
#include <kxtypeplate/Typeplate.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace kxeepromdata2 {
class IEepromAccess;
class IEepromInterpreter;
} // namespace kxeepromdata2

namespace tarvel::system {
class PeriodicTimer;
}

namespace kxtypeplate::mv820 {

/// The type plates of the MV820 device ("MV820", "Waveform Drive Module")
/// and the handlers through which its adapter feeds them with the values of
/// other components.
class ITypeplateMv820 : public Typeplate
{
public:
    using Ident = tarvel::vop::common::typeplate::Ident;
    using Statistics = tarvel::vop::common::typeplate::Statistics;

    ITypeplateMv820();
    ~ITypeplateMv820() override;

    virtual void onIdent2DeviceUpdate(const Ident& ident) = 0;
    virtual void onIdent2Iq2rfBoardUpdate(const Ident& ident) = 0;
    virtual void onIdent2IpsBoardUpdate(const Ident& ident) = 0;
    virtual void onStatisticsIq2rfBoardUpdate(const Statistics& statistics) = 0;
    virtual void onIdent2GnssBoardUpdate(const Ident& ident) = 0;

    IdentStatisticTypeplate iq2rfBoard;
    IdentStatisticTypeplate device;
    StringTypeplateSignals ipsBoard;
    StringTypeplateSignals gnssBoard;
};

struct TypeplateMv820Options
{
    /// Creates the hourly timer; empty: a tarvel::system::PeriodicTimer.
    std::function<std::unique_ptr<tarvel::system::PeriodicTimer>(unsigned int periodMs, std::function<void()> tick)>
        timerFactory;
};

/// The MV820 type plate over the device's own block-structured EEPROM image:
/// block 2 holds the device identity, block 300 the operating hours and
/// power-up cycles.
///
/// Ident state: 0 no identity yet, 1 read from the image, 2 received through
/// onIdent2DeviceUpdate; a received identity is never replaced by the
/// image's.
///
/// Threads: build, start and destroy on one thread; the handlers on any
/// thread; the hourly tick on the timer's thread. start, the device handler
/// and the tick take the object's mutex, so the image is never written by
/// two of them at once. The board handlers take no lock.
class TypeplateMv820 : public ITypeplateMv820
{
public:
    static constexpr unsigned short kIdentBlock = 2;
    static constexpr unsigned short kStatisticsBlock = 300;

    /// `access` is the medium of the device's image and must outlive this
    /// object. Nothing is read here.
    explicit TypeplateMv820(kxeepromdata2::IEepromAccess& access, TypeplateMv820Options options = {});
    /// Stops the hourly timer before anything the tick uses goes.
    ~TypeplateMv820() override;

    /// Publishes the software type plates, reads the image (the identity
    /// only in ident state 0; the counters, with one more power-up), publishes
    /// the device type plate and starts the hourly timer. An image that
    /// cannot be read or parsed ends the reading silently; the timer still
    /// starts. A second call replaces interpreter and timer.
    void start() override;

    /// Publishes `ident` on the device type plate and the login information;
    /// after start also writes it into the image with the counters.
    void onIdent2DeviceUpdate(const Ident& ident) override;
    void onIdent2Iq2rfBoardUpdate(const Ident& ident) override;
    void onIdent2IpsBoardUpdate(const Ident& ident) override;
    /// The low 32 bits of both counters.
    void onStatisticsIq2rfBoardUpdate(const Statistics& statistics) override;
    void onIdent2GnssBoardUpdate(const Ident& ident) override;

    /// Writes the device identity as block 2 and the counters (cycles cut to
    /// 16 bits, then to the 14 bits the record holds) as block 300. Takes no
    /// lock: callers hold the mutex. Failures (no interpreter yet, a value the
    /// block cannot hold, an image error) are logged, nothing is thrown.
    void updateHDDValues();

    /// One more operating hour: published and written into the image.
    void operatingHoursTick();

    /// Under the mutex.
    int identState() const;
    Ident deviceIdent() const;
    std::uint32_t operatingHours() const;
    std::uint32_t powerUpCycles() const;

private:
    void _readImage();

    kxeepromdata2::IEepromAccess& m_access;
    std::function<std::unique_ptr<tarvel::system::PeriodicTimer>(unsigned int, std::function<void()>)> m_timerFactory;
    // Guards the identity, the counters, the ident state and the interpreter.
    mutable std::mutex m_mutex;
    int m_identState = 0;
    std::uint32_t m_operatingHours = 0;
    std::uint32_t m_powerUpCycles = 0;
    Ident m_deviceIdent;
    std::unique_ptr<kxeepromdata2::IEepromInterpreter> m_interpreter;
    bool m_started = false;
    // Declared last: destroyed first, so no tick runs once the rest goes.
    std::unique_ptr<tarvel::system::PeriodicTimer> m_timer;
};

} // namespace kxtypeplate::mv820

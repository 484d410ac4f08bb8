#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include <boost/system/error_code.hpp>

namespace tarvel::system {

/// A blocking serial-port endpoint.
class IUart
{
public:
    /// Ends a read() that waits in another thread; no effect without one.
    virtual void cancelRead() = 0;

    /// Blocks until one byte has arrived and returns it.
    virtual char read() = 0;

    /// Writes all of `data`; returns the number of bytes written.
    virtual std::size_t write(const std::string& data) = 0;

    virtual ~IUart() = default;
};

/// A serial device opened through Boost.Asio. Only the baud rate is set;
/// character size, parity, stop bits and flow control stay as the driver
/// has them. Every call runs on the caller's thread (no worker threads).
///
/// Threads: one thread reads; another may call cancelRead() while that read
/// waits. write() may run beside a read. Two concurrent read() calls are
/// not allowed.
class Uart final : public IUart
{
public:
    /// Opens `device` (such as "/dev/ttyS1") at `baudRate`; with `flush`
    /// logs "flush serial port registers" and discards pending data.
    /// Throws boost::system::system_error ("open") when the device cannot be
    /// opened and std::invalid_argument "Can not set uart baud rate with
    /// value '<rate>'" for a rate the serial layer refuses.
    Uart(const std::string& device, unsigned int baudRate, bool flush);
    ~Uart() override;
    Uart(const Uart&) = delete;
    Uart& operator=(const Uart&) = delete;

    /// Discards data received but not read and data written but not sent;
    /// returns the system error of a failure.
    boost::system::error_code flushSerialPort();

    /// No time-out of its own: waits until a byte arrives, the read fails or
    /// cancelRead() is called. A failed or cancelled read logs a warning
    /// "read error: ..." and throws TimeoutException "read() canceled "; the
    /// object stays usable.
    char read() override;

    /// Throws boost::system::system_error ("cancel") on failure.
    void cancelRead() override;

    /// Writes in pieces of at most 64 KiB, waiting whenever the device would
    /// block. An empty `data` returns 0 at once. Throws
    /// boost::system::system_error ("write") on failure.
    std::size_t write(const std::string& data) override;

private:
    struct Port;
    std::unique_ptr<Port> m_port;
};

} // namespace tarvel::system

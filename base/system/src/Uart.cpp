/*
 * Wraps a serial port with blocking single-byte reads and blocking writes on top of Boost.Asio.
 * The constructor opens the device, sets the baud rate and optionally flushes. A read is started
 * asynchronously and driven by running the private io_context in the calling thread, which is what
 * lets cancelRead() end it; writes bypass the context's handlers.
 */
#include "tarvel/system/Uart.h"

#include <atomic>
#include <stdexcept>

#include <boost/asio/io_context.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/serial_port.hpp>
#include <boost/asio/write.hpp>

#include <termios.h>

#include "tarvel/system/Exception.h"
#include "tarvel/system/Log.h"

namespace tarvel::system {

struct Uart::Port
{
    // Order matters: the port must go before the context it is bound to.
    boost::asio::io_context context;
    boost::asio::serial_port port{context};
};

Uart::Uart(const std::string& device, unsigned int baudRate, bool flush)
    : m_port(std::make_unique<Port>())
{
    m_port->port.open(device);
    try {
        m_port->port.set_option(boost::asio::serial_port_base::baud_rate(baudRate));
    } catch (const boost::system::system_error&) {
        // Only a refused baud rate is reported as invalid_argument; a failure to open the device
        // leaves as Boost's system_error.
        throw std::invalid_argument("Can not set uart baud rate with value '" + std::to_string(baudRate) + "'");
    }
    if (flush) {
        TARVEL_LOG(info, "libTarvelSystem", "flush serial port registers");
        flushSerialPort();
    }
}

Uart::~Uart()
{
    boost::system::error_code ignored;
    // The overload with an error code is used because a destructor must not throw.
    m_port->port.close(ignored);
}

boost::system::error_code Uart::flushSerialPort()
{
    if (::tcflush(m_port->port.native_handle(), TCIOFLUSH) != 0) {
        return {errno, boost::system::system_category()};
    }
    return {};
}

char Uart::read()
{
    char byte = 0;
    std::atomic<bool> failed{false};
    // run() leaves the context stopped once it is out of work; without restart() the next run()
    // would return at once and no byte would be read.
    m_port->context.restart();
    boost::asio::async_read(m_port->port, boost::asio::buffer(&byte, 1),
                            [&failed](const boost::system::error_code& error, std::size_t transferred) {
                                if (error) {
                                    TARVEL_LOG(warning, "libTarvelSystem",
                                               "read error: " << error.message()
                                                              << " - bytes transferred: " << transferred);
                                    failed.store(true);
                                }
                            });
    // Blocks until the handler has run, so the references to the local byte and failed stay valid
    // for the whole operation.
    m_port->context.run();
    if (failed.load()) {
        TARVEL_THROW(TimeoutException, "read() canceled ");
    }
    return byte;
}

void Uart::cancelRead()
{
    // The pending operation completes with an error, so read() leaves with a TimeoutException.
    m_port->port.cancel();
}

std::size_t Uart::write(const std::string& data)
{
    if (data.empty()) {
        return 0;
    }
    return boost::asio::write(m_port->port, boost::asio::buffer(data));
}

} // namespace tarvel::system

/*
 * Tests the Uart without serial hardware. The fixture opens a pseudo-terminal master and keeps the
 * name of its terminal side; a test opens the Uart on that name and acts as the device through
 * send() and received(). Where log output matters, a LoggingFixture is created before the Uart so
 * that messages from its constructor are captured too.
 */
#include <atomic>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <boost/system/system_error.hpp>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include "kx/testing/Wait.h"
#include "tarvel/system/Exception.h"
#include "tarvel/system/Uart.h"
#include "tarvel/system/test/LoggingFixture.h"

using namespace std::chrono_literals;
using namespace std::string_literals;
using tarvel::system::TimeoutException;
using tarvel::system::Uart;
using tarvel::system::test::LoggingFixture;

namespace {

// A pseudo-terminal pair: the Uart opens the terminal side, the test plays
// the device on the master side.
class PtyPair : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The order is fixed: the terminal side can be opened only after grantpt and unlockpt.
        // O_NOCTTY keeps the terminal from becoming the controlling one of the test process.
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(m_master, 0);
        ASSERT_EQ(::grantpt(m_master), 0);
        ASSERT_EQ(::unlockpt(m_master), 0);
        // ptsname may return a static buffer that a later call overwrites, so the name is copied
        // into a string.
        m_device = ::ptsname(m_master);
    }

    void TearDown() override { closeMaster(); }

    void closeMaster()
    {
        // Resetting to -1 makes a second call harmless: a test may close the master early and
        // TearDown still runs. It also covers a SetUp that failed before opening anything.
        if (m_master >= 0) {
            ::close(m_master);
            m_master = -1;
        }
    }

    // A failed ASSERT leaves just this helper; the test itself goes on.
    void send(const std::string& text) { ASSERT_EQ(::write(m_master, text.data(), text.size()), ssize_t(text.size())); }

    // Reads what the Uart wrote, waiting up to `timeout` for `count` bytes.
    std::string received(std::size_t count, std::chrono::milliseconds timeout = 10s)
    {
        std::string text;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        // On timeout the bytes so far are returned, and the caller's comparison reports the
        // shortfall. Polling in slices of 50 ms keeps the deadline checked while nothing arrives.
        while (text.size() < count && std::chrono::steady_clock::now() < deadline) {
            pollfd fd{m_master, POLLIN, 0};
            if (::poll(&fd, 1, 50) == 1) {
                char buffer[4096];
                const auto n = ::read(m_master, buffer, sizeof buffer);
                if (n > 0) {
                    text.append(buffer, static_cast<std::size_t>(n));
                }
            }
        }
        return text;
    }

    int m_master = -1;
    std::string m_device;
};

} // namespace

TEST_F(PtyPair, WritesAndReadsBytes)
{
    Uart uart(m_device, 9600, false);
    EXPECT_EQ(uart.write("hello\n"), 6u);
    EXPECT_EQ(received(6), "hello\n");
    EXPECT_EQ(uart.write(""), 0u);

    // The s suffix keeps the embedded zero byte, giving four bytes; a plain C string would end
    // after "xy".
    send("xy\0z"s);
    EXPECT_EQ(uart.read(), 'x');
    EXPECT_EQ(uart.read(), 'y');
    EXPECT_EQ(uart.read(), '\0');
    EXPECT_EQ(uart.read(), 'z');
}

TEST_F(PtyPair, LargeWritesArriveWhole)
{
    Uart uart(m_device, 115200, false);
    // Far more than a pseudo-terminal buffers, so the reader thread has to drain the master while
    // write() is still busy.
    const std::string data(200000, 'd');
    std::string arrived;
    std::thread reader([&] { arrived = received(data.size(), 30s); });
    EXPECT_EQ(uart.write(data), data.size());
    reader.join();
    EXPECT_EQ(arrived.size(), data.size());
}

TEST_F(PtyPair, CancelEndsAWaitingReadAndTheNextReadWorks)
{
    LoggingFixture log;
    Uart uart(m_device, 9600, false);
    std::atomic<bool> finished{false};
    std::string message;
    std::thread reader([&] {
        // An exception leaving a std::thread would terminate the process, so it is caught here and
        // turned into text, which the test reads after the join.
        try {
            uart.read();
            message = "read returned";
        } catch (const TimeoutException& e) {
            message = tarvel::system::extractErrorMessage(e);
        }
        finished = true;
    });
    // A cancel before the read has started has no effect: repeat until it hits.
    EXPECT_TRUE(kx::testing::waitUntil([&] {
        uart.cancelRead();
        return finished.load();
    }));
    reader.join();
    EXPECT_EQ(message, "read() canceled ");
    EXPECT_NE(log.output().find("libTarvelSystem: read error: "), std::string::npos) << log.output();
    EXPECT_NE(log.output().find(" - bytes transferred: 0"), std::string::npos) << log.output();

    // The cancel must not linger: a later read on the same Uart gets its byte.
    send("n");
    EXPECT_EQ(uart.read(), 'n');
    EXPECT_NO_THROW(uart.cancelRead()); // nothing to cancel
}

TEST_F(PtyPair, ClosedPeerEndsTheReadWithTheSameException)
{
    LoggingFixture log;
    Uart uart(m_device, 9600, false);
    std::thread closer([&] {
        std::this_thread::sleep_for(50ms); // lets the read start waiting; either order ends the same way
        closeMaster();
    });
    EXPECT_THROW(uart.read(), TimeoutException);
    // Joined before TearDown, which uses m_master again.
    closer.join();
}

TEST_F(PtyPair, FlushDiscardsWhatArrivedBeforeAndSaysSo)
{
    send("stale");
    {
        LoggingFixture log;
        Uart uart(m_device, 9600, true);
        EXPECT_NE(log.output().find("libTarvelSystem: flush serial port registers\n"), std::string::npos);
        send("f");
        // Without the flush this read would return the 's' of "stale".
        EXPECT_EQ(uart.read(), 'f');
    }
    send("kept");
    {
        LoggingFixture log;
        Uart uart(m_device, 9600, false);
        EXPECT_EQ(log.output().find("flush"), std::string::npos);
        // With flushing off, the byte sent before the Uart was opened is still there.
        EXPECT_EQ(uart.read(), 'k');
        EXPECT_FALSE(uart.flushSerialPort());
    }
}

TEST_F(PtyPair, RefusesABaudRateTheSerialLayerDoesNotKnow)
{
    try {
        Uart uart(m_device, 12345, false);
        ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Can not set uart baud rate with value '12345'");
    }
    for (const unsigned int rate : {9600u, 19200u, 115200u}) {
        SCOPED_TRACE(rate);
        // The temporary closes the device at the end of the statement, before the next rate opens
        // it.
        EXPECT_NO_THROW(Uart(m_device, rate, false));
    }
}

TEST(Uart, MissingDeviceFailsToOpen)
{
    try {
        Uart uart("/dev/kx-no-such-tty", 9600, false);
        ADD_FAILURE() << "no exception";
    } catch (const boost::system::system_error& e) {
        EXPECT_NE(std::string(e.what()).find("open"), std::string::npos) << e.what();
        // Compared with a portable error condition, not with a raw errno number.
        EXPECT_EQ(e.code(), boost::system::errc::no_such_file_or_directory);
    }
}

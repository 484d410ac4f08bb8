/*
 * Runs the command, ack and status rings over an IPlatform. initPlatform checks the sizes, lays
 * out the rings and marks the platform ready; sending and startReceiving throw while the platform
 * is not ready. One receive thread waits for a notification and drains the ack ring, then the
 * status ring, through one buffer that it passes to the callbacks. Layout and callbacks can change
 * only while m_receiving is false, since the thread uses them without a lock. Clearing that flag
 * ends the loop, and stopReceiving joins the thread unless called on it.
 */
#include "kxsharedmemory/ShmManager.h"

#include <exception>
#include <sstream>
#include <stdexcept>
#include <string>

#include "ShmLog.h"
#include "kxsharedmemory/IPlatform.h"
#include "kxsharedmemory/PlatformCreator.h"
#include "tarvel/system/ExecutionMeasurement.h"
#include "tarvel/system/Thread.h"

namespace kxsharedmemory {

namespace {

using Measurement = tarvel::system::utils::ExecutionMeasurement<std::chrono::milliseconds>;
using namespace std::chrono_literals;

/// After a failed wait: a broken channel must not spin a core.
constexpr auto kFailurePause = 100ms;

// Needs a non-null pointer, as rethrowing a null one is undefined; the callers pass
// std::current_exception() from inside a handler.
std::string describe(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

std::string hexOffset(std::uint64_t offset)
{
    std::ostringstream text;
    text << "0x" << std::hex << offset;
    return text.str();
}

} // namespace

ShmManager::ShmManager(const ShmDevice& device) : ShmManager(PlatformCreator(device))
{
}

ShmManager::ShmManager(const IPlatformCreator& creator) : m_platform(creator.createPlatform())
{
}

ShmManager::~ShmManager()
{
    // Stopped first, because the thread calls both callbacks through pointers to these members.
    stopReceiving();
    m_ackCallback = nullptr;
    m_statusCallback = nullptr;
}

// Joins a thread whose loop was ended from a callback, where it could not join itself. The id test
// keeps a callback that gets here from waiting for its own thread.
void ShmManager::_reapStoppedThread()
{
    if (!m_receiving && m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) {
        m_thread.join();
    }
}

void ShmManager::initPlatform(BufferSize cmd, BufferSize ack, BufferSize status)
{
    _reapStoppedThread();
    if (cmd.ringBufferSize < 2 || ack.ringBufferSize < 2 || status.ringBufferSize < 2) {
        throw std::runtime_error("RingBufferSize must be at least 2");
    }
    // The callbacks get the buffers in arrays of kReceiveBufferLength bytes.
    if (ack.bufferSize > kReceiveBufferLength) {
        throw std::runtime_error("Ack buffer size (" + std::to_string(ack.bufferSize) +
                                 ") is bigger than the receive buffer (" + std::to_string(kReceiveBufferLength) + ")");
    }
    if (status.bufferSize > kReceiveBufferLength) {
        throw std::runtime_error("Status buffer size (" + std::to_string(status.bufferSize) +
                                 ") is bigger than the receive buffer (" + std::to_string(kReceiveBufferLength) + ")");
    }
    // Both sides of the test below are offsets from the region's start, as the layout begins at 0.
    // Rings that end exactly at the table are accepted, since end is the first byte they do not
    // use.
    const std::uint64_t tableOffset = kResourceTablePhysAddr - m_platform->getPhyShmStartAddress();
    const RingLayout layout = ringLayout(cmd, ack, status);
    if (layout.end > tableOffset) {
        throw std::runtime_error("Rings end at offset " + hexOffset(layout.end) +
                                 ", beyond the resource table at offset " + hexOffset(tableOffset));
    }
    // The receive thread reads the rings that a new layout would replace.
    if (m_receiving) {
        throw std::runtime_error("Rings cannot be laid out again while receiving");
    }

    void* base = m_platform->getVirtShmStartAddress();
    // Follows the order of ringLayout step by step, so the end tested above is also the end of
    // these areas.
    m_cmdStartAddress = base;
    m_ackStartAddress = helper::ringNextFreeAddr(m_cmdStartAddress, cmd.ringBufferSize);
    m_statusStartAddress = helper::ringNextFreeAddr(m_ackStartAddress, ack.ringBufferSize);
    m_cmdStartAddressBuffer = helper::ringNextFreeAddr(m_statusStartAddress, status.ringBufferSize);
    m_ackStartAddressBuffer = helper::bufferNextFreeAddr(m_cmdStartAddressBuffer, cmd);
    m_statusStartAddressBuffer = helper::bufferNextFreeAddr(m_ackStartAddressBuffer, ack);

    TARVEL_LOG(debug, kLogTag, "Shm: cmdStartAddress:          " << m_cmdStartAddress);
    TARVEL_LOG(debug, kLogTag, "Shm: ackStartAddress:          " << m_ackStartAddress);
    TARVEL_LOG(debug, kLogTag, "Shm: statusStartAddress:       " << m_statusStartAddress);
    TARVEL_LOG(debug, kLogTag, "Shm: cmdStartAddressPuffer:    " << m_cmdStartAddressBuffer);
    TARVEL_LOG(debug, kLogTag, "Shm: ackStartAddressPuffer:    " << m_ackStartAddressBuffer);
    TARVEL_LOG(debug, kLogTag, "Shm: statusStartAddressPuffer: " << m_statusStartAddressBuffer);

    m_ackCount = ack.ringBufferSize;
    m_statusCount = status.ringBufferSize;
    m_buffer.fill(0); // a smaller buffer than before leaves no old bytes behind it
    m_platform->createCmdBufferAccess(cmd, m_cmdStartAddress, m_cmdStartAddressBuffer);
    m_platform->createAckBufferAccess(ack, m_ackStartAddress, m_ackStartAddressBuffer);
    m_platform->createStatusBufferAccess(status, m_statusStartAddress, m_statusStartAddressBuffer);
    // The order matters: the three rings and the table addresses are set up before the platform is
    // marked ready.
    m_platform->fillRscPhyAddr();
    m_platform->setReady();
}

bool ShmManager::sendCmd(const void* data, unsigned int length)
{
    if (!m_platform->isReady()) {
        throw std::runtime_error("Platform not ready");
    }
    return m_platform->sendCmd(data, length);
}

bool ShmManager::sendCmdAndNotify(const void* data, unsigned int length)
{
    // A command that was not taken raises no notification; a platform that is not ready throws
    // from sendCmd before either step.
    const bool sent = sendCmd(data, length);
    if (sent) {
        m_platform->notify();
    }
    return sent;
}

void ShmManager::attachReceiveAckCallback(ReceiveCallback callback)
{
    _reapStoppedThread();
    if (m_receiving) {
        throw std::runtime_error("The ack callback cannot be replaced while receiving");
    }
    m_ackCallback = std::move(callback);
}

void ShmManager::attachReceiveStatusCallback(ReceiveCallback callback)
{
    _reapStoppedThread();
    if (m_receiving) {
        throw std::runtime_error("The status callback cannot be replaced while receiving");
    }
    m_statusCallback = std::move(callback);
}

void ShmManager::startReceiving()
{
    if (!m_platform->isReady()) {
        throw std::runtime_error("Platform not ready");
    }
    if (m_receiving) {
        TARVEL_LOG(warning, kLogTag, "startReceiving: the receive thread runs already");
        return;
    }
    // Assigning to a std::thread that is still joinable terminates the process, so an earlier
    // thread is joined first.
    _reapStoppedThread();
    // Set before the thread exists, as its loop would end at once on a false flag. If the thread
    // cannot be created the flag goes back, so isReceiving does not report a thread that never
    // ran.
    m_receiving = true;
    try {
        m_thread = std::thread([this] { _receiveLoop(); });
    } catch (...) {
        m_receiving = false;
        throw;
    }
}

void ShmManager::stopReceiving()
{
    m_receiving = false;
    if (!m_thread.joinable()) {
        return;
    }
    if (m_thread.get_id() == std::this_thread::get_id()) {
        // From a callback: the thread cannot wait for itself. It ends after
        // this drain; the next start, stop or the destructor joins it.
        TARVEL_LOG(warning, kLogTag, "stopReceiving called on the receive thread; it ends after this interrupt");
        return;
    }
    // The loop sees the cleared flag after its current wait, pause or pair of drains, so this
    // blocks for that long, including a callback still running.
    m_thread.join();
}

bool ShmManager::isReceiving() const
{
    return m_receiving;
}

void ShmManager::_receiveLoop()
{
    tarvel::system::this_thread::setThreadName("SHM-Receive");
    while (m_receiving) {
        try {
            // A timeout only leads back to the loop test, which is what lets a stop take effect
            // while no notification arrives.
            if (!m_platform->waitForNotify(kWaitTimeoutMs)) {
                continue;
            }
        } catch (...) {
            if (m_waitLog.allow()) {
                TARVEL_LOG(error, kLogTag,
                           "(1min) Waiting for the MicroBlaze interrupt failed: " << describe(std::current_exception()));
            }
            std::this_thread::sleep_for(kFailurePause);
            continue;
        }
        // The result of the wait does not say which ring has data, so both are drained after each
        // notification.
        _drain({"ack", &IPlatform::receiveAck, m_ackCount, &m_ackCallback, 100ms, "AckBuffer read duration",
                "AckBuffer callback", &m_ackLog});
        _drain({"status", &IPlatform::receiveStatus, m_statusCount, &m_statusCallback, 200ms,
                "StatusBuffer read duration", "StatusBuffer callback", &m_statusLog});
    }
}

void ShmManager::_drain(const Ring& ring)
{
    Measurement readDuration(ring.readLimit, ring.readName);
    try {
        // At most one ring's worth per interrupt: a MicroBlaze that keeps
        // writing, or writes indexes this side never reaches, cannot hold
        // the thread here, starve the other ring or delay a stop.
        for (std::uint32_t taken = 0; taken < ring.count && (m_platform.get()->*ring.receive)(m_buffer.data());
             ++taken) {
            if (!*ring.callback) {
                continue; // drained all the same
            }
            // The inner try costs a failing callback only its own buffer, and the loop goes on. An
            // exception from the read itself reaches the outer handler and ends this drain.
            try {
                Measurement callbackDuration(50ms, ring.callbackName);
                (*ring.callback)(m_buffer);
            } catch (...) {
                if (ring.limiter->allow()) {
                    TARVEL_LOG(error, kLogTag,
                               "(1min) " << ring.callbackName
                                         << " failed, buffer dropped: " << describe(std::current_exception()));
                }
            }
        }
    } catch (...) {
        if (ring.limiter->allow()) {
            TARVEL_LOG(error, kLogTag,
                       "(1min) Reading the " << ring.name << " ring failed: " << describe(std::current_exception()));
        }
    }
}

} // namespace kxsharedmemory

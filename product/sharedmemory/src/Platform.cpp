/*
 * Joins the mapped device, the GPIO lines, the resource table and three rings into one link to the
 * MicroBlaze. The rings are created first, fillRscPhyAddr then enters their physical addresses in
 * the resource table, and setReady comes last because it restarts the other side and raises the
 * status word. After that, commands go out through the cmd ring and notify, while waitForNotify
 * and the two receive calls bring data in.
 */
#include "Platform.h"

#include <stdexcept>
#include <string>

#include "ShmLog.h"
#include "kxsharedmemory/ShmDevice.h"

namespace kxsharedmemory {

Platform::Platform(const IPlatformCreator& creator)
    : m_uio(creator.createUio())
    , m_gpioController(creator.createGpioController())
    , m_rawAccess(creator.createRawAccess())
    , m_converter(m_uio->getVirtStartShmAddr(), m_uio->getPhyStartShm())
    , m_rscAccess(*m_rawAccess)
{
    // Needs the mapping that m_uio has already opened in the initializer list.
    m_rscAccess.init(m_uio->getVirtStartShmAddr(), m_uio->getPhyStartShm());
    m_gpioController->configureGpioIrq(kIrqGpio);
    m_gpioController->configureGpioReset(kResetGpio);
}

Platform::~Platform()
{
    // An exception leaving a destructor would end the process, so a failed reset is only logged
    // and the members are still released.
    try {
        reset();
    } catch (const std::exception& e) {
        TARVEL_LOG(error, kLogTag, "Resetting the MicroBlaze link failed: " << e.what());
    } catch (...) {
        TARVEL_LOG(error, kLogTag, "Resetting the MicroBlaze link failed");
    }
}

void Platform::createCmdBufferAccess(BufferSize size, void* ring, void* buffers)
{
    // The old ring goes before the new one writes its header; if that construction throws, the
    // pointer stays null and setReady refuses to run.
    m_cmdBuffer.reset();
    m_cmdBuffer = std::make_unique<SendBufferAccess>(*m_rawAccess, size, ring, buffers, m_converter, "cmd");
}

void Platform::createAckBufferAccess(BufferSize size, void* ring, void* buffers)
{
    m_ackBuffer.reset();
    m_ackBuffer = std::make_unique<ReceiveBufferAccess>(*m_rawAccess, size, ring, buffers, m_converter, "ack");
}

void Platform::createStatusBufferAccess(BufferSize size, void* ring, void* buffers)
{
    m_statusBuffer.reset();
    m_statusBuffer = std::make_unique<ReceiveBufferAccess>(*m_rawAccess, size, ring, buffers, m_converter, "status");
}

void Platform::fillRscPhyAddr()
{
    // A ring that does not exist yet leaves its table entry untouched, so call this again after
    // creating or moving one.
    if (m_cmdBuffer) {
        m_rscAccess.setCmdAddr(m_cmdBuffer->getPhyStartAddr());
    }
    if (m_ackBuffer) {
        m_rscAccess.setAckAddr(m_ackBuffer->getPhyStartAddr());
    }
    if (m_statusBuffer) {
        m_rscAccess.setStatusAddr(m_statusBuffer->getPhyStartAddr());
    }
}

void* Platform::getVirtShmStartAddress() const
{
    return m_uio->getVirtStartShmAddr();
}

std::uintptr_t Platform::getPhyShmStartAddress() const
{
    return m_uio->getPhyStartShm();
}

bool Platform::receiveAck(void* destination)
{
    // A missing ring looks like an empty one, so polling early is harmless; sendCmd throws
    // instead.
    return m_ackBuffer && m_ackBuffer->receive(destination);
}

bool Platform::receiveStatus(void* destination)
{
    return m_statusBuffer && m_statusBuffer->receive(destination);
}

bool Platform::sendCmd(const void* data, unsigned int length)
{
    if (!m_cmdBuffer) {
        throw std::runtime_error("cmd buffer is not created");
    }
    // The ring's send copies without checking, so this is the only bound on length; exactly the
    // buffer size is allowed. A false result is left for commands the ring itself turned down,
    // such as when it is full.
    if (length > m_cmdBuffer->getBufferSize()) {
        throw std::runtime_error("Cmd length (" + std::to_string(length) + ") is bigger than buffer size (" +
                                 std::to_string(m_cmdBuffer->getBufferSize()) + ")");
    }
    return m_cmdBuffer->send(data, length);
}

void Platform::waitForNotifyBlocked()
{
    m_uio->waitForNotifyBlocked();
}

bool Platform::waitForNotify(unsigned int milliseconds)
{
    return m_uio->waitForNotify(milliseconds);
}

void Platform::reset()
{
    // Cleared before the pulse, so the restarted side does not find the ready mark of the previous
    // run.
    m_rscAccess.setStatusReady(false);
    m_gpioController->triggerReset();
}

void Platform::setReady()
{
    if (!m_cmdBuffer) {
        throw std::runtime_error("cmd buffer is not created");
    }
    if (!m_ackBuffer) {
        throw std::runtime_error("ack buffer is not created");
    }
    if (!m_statusBuffer) {
        throw std::runtime_error("status buffer is not created");
    }
    // Reached only with all three rings present; a throw above leaves the status word and the
    // reset line as they were.
    reset();
    m_rscAccess.setStatusReady(true);
    m_ready = true;
}

bool Platform::notify() const
{
    return m_gpioController->triggerIrq();
}

} // namespace kxsharedmemory

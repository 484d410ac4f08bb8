#include "kxsharedmemory/ShmConnection.h"

#include <stdexcept>

#include "VTxLog.h"
#include "kxsharedmemory/Payload.h"

namespace kxsharedmemory {

namespace {

// Ring sizes of the product: one message per buffer; the status ring takes
// bursts of process values between two wake-ups of the receive thread.
constexpr BufferSize kCmdRing{kPayloadLength, 500};
constexpr BufferSize kAckRing{kPayloadLength, 500};
constexpr BufferSize kStatusRing{kPayloadLength, 10000};

} // namespace

ShmConnection::ShmConnection() : ShmConnection(SharedMemoryFactory{}) {}

ShmConnection::ShmConnection(const SharedMemoryFactory& factory) : m_shm(factory.create()) {}

ShmConnection::~ShmConnection()
{
    try {
        if (m_shm->isReceiving()) {
            m_shm->stopReceiving();
        }
    } catch (const std::exception& e) {
        TARVEL_LOG(error, kVTxLogTag, "Stopping the receive thread failed: " << e.what());
    }
}

void ShmConnection::initAck(const ReceiveCallback& callback)
{
    m_shm->attachReceiveAckCallback(callback);
}

void ShmConnection::initPvAndStart(const ReceiveCallback& callback)
{
    m_shm->initPlatform(kCmdRing, kAckRing, kStatusRing);
    m_shm->attachReceiveStatusCallback(callback);
    m_shm->startReceiving();
}

std::optional<unsigned int> ShmConnection::sendCmd(const std::string& text, unsigned int channelNr)
{
    const Payload message = payloadcreator::create(text, m_msgNr, channelNr);
    return _send(&message, sizeof(message));
}

std::optional<unsigned int> ShmConnection::sendCmdBinary(unsigned int dataType, const void* data,
                                                         unsigned int dataLength, unsigned int channelNr)
{
    const Payload message = payloadcreator::create(dataType, data, dataLength, m_msgNr, channelNr);
    return _send(&message, sizeof(message));
}

void ShmConnection::stop()
{
    m_shm->stopReceiving();
}

std::optional<unsigned int> ShmConnection::_send(const void* message, unsigned int length)
{
    // Refused silently: the number is kept for the first command that can go.
    if (!m_shm->isReceiving()) {
        return std::nullopt;
    }
    TARVEL_LOG(debug, kVTxLogTag, "send shm command with length " << length);
    std::optional<unsigned int> result;
    bool sent = false;
    try {
        sent = m_shm->sendCmdAndNotify(message, length);
    } catch (const std::runtime_error& e) {
        TARVEL_LOG(error, kVTxLogTag, "Got exception while sending: " << e.what());
    }
    if (sent) {
        result = m_msgNr;
    } else {
        TARVEL_LOG(error, kVTxLogTag, "Can not send cmd: " << message << " with cmdNr " << m_msgNr);
    }
    // A failed attempt consumes its number too: an ack to it that still
    // arrives must not match the next command.
    _incMsgNr();
    return result;
}

void ShmConnection::_incMsgNr()
{
    m_msgNr = m_msgNr == kMaxMsgNr ? 0 : m_msgNr + 1;
}

} // namespace kxsharedmemory

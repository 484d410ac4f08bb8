/*
 * Stands in for the shared memory link within one process, with an Engine as the peer. A send is
 * framed, recorded and submitted to the engine; what the engine answers comes back through Sink to
 * _deliver, which records it and calls the ack or status callback. Messages pass once
 * initPvAndStart has set the running flag and until stop clears it. Delivery, sending, early acks
 * and the capture list each have a mutex of their own.
 */
#include "kxmbsim/FakeShmConnection.h"

#include <stdexcept>

#include "MbSimLog.h"

namespace kxmbsim {

using kxsharedmemory::Payload;
using kxsharedmemory::PayloadBytes;

/// Hands the engine's messages to the connection.
class FakeShmConnection::Sink : public IEngineSink
{
public:
    explicit Sink(FakeShmConnection& owner) : m_owner(owner) {}
    void deliverAck(const PayloadBytes& message) override { m_owner._deliver(Direction::Ack, message); }
    void deliverStatus(const PayloadBytes& message) override { m_owner._deliver(Direction::Status, message); }

private:
    FakeShmConnection& m_owner;
};

FakeShmConnection::FakeShmConnection(std::shared_ptr<Engine> engine)
    : m_engine(std::move(engine)), m_sink(std::make_unique<Sink>(*this))
{
    if (!m_engine) {
        throw std::invalid_argument("FakeShmConnection needs an engine");
    }
    // The engine gets a plain pointer while m_sink keeps the ownership, so the destructor has to
    // take the pointer back before the members go.
    m_engine->setSink(m_sink.get());
}

FakeShmConnection::~FakeShmConnection()
{
    try {
        stop();
        m_engine->setSink(nullptr);
    } catch (const std::exception& e) {
        TARVEL_LOG(error, kLogTag, "Leaving the engine failed: " << e.what());
    }
}

// Has to come before initPvAndStart, since it throws once the connection runs; to change the
// callback later, call stop first.
void FakeShmConnection::initAck(const kxsharedmemory::ReceiveCallback& callback)
{
    std::lock_guard lock(m_deliveryMutex);
    if (m_running) {
        throw std::runtime_error("The ack callback cannot be replaced while receiving");
    }
    m_ack = callback;
}

void FakeShmConnection::initPvAndStart(const kxsharedmemory::ReceiveCallback& callback)
{
    std::lock_guard lock(m_deliveryMutex);
    if (m_running) {
        throw std::runtime_error("Rings cannot be laid out again while receiving");
    }
    m_status = callback;
    m_running = true;
}

std::optional<unsigned int> FakeShmConnection::sendCmd(const std::string& text, unsigned int channelNr)
{
    return _sendCall([&] {
        // Held over both framing and _send: the frame carries m_msgNr and _send advances it, so
        // two senders could otherwise share a number.
        std::lock_guard lock(m_sendMutex);
        // Framed as the real connection frames it: this is the Linux side.
        return _send(kxsharedmemory::payloadcreator::create(text, m_msgNr, channelNr));
    });
}

std::optional<unsigned int> FakeShmConnection::sendCmdBinary(unsigned int dataType, const void* data,
                                                             unsigned int dataLength, unsigned int channelNr)
{
    return _sendCall([&] {
        std::lock_guard lock(m_sendMutex);
        return _send(kxsharedmemory::payloadcreator::create(dataType, data, dataLength, m_msgNr, channelNr));
    });
}

void FakeShmConnection::stop()
{
    // Waits for a running callback, unless it is the caller (the mutex is
    // recursive): later ones see the flag.
    std::lock_guard lock(m_deliveryMutex);
    m_running = false;
}

void FakeShmConnection::setEarlyAck(bool on, std::chrono::milliseconds limit)
{
    std::lock_guard lock(m_earlyMutex);
    m_earlyAck = on;
    m_earlyLimit = limit;
    // Forgets acks counted before, which could otherwise release a later sender whose message has
    // the same number.
    m_handled.clear();
}

void FakeShmConnection::setSlowSend(std::chrono::milliseconds pause)
{
    m_slowSendMs = pause.count();
}

std::size_t FakeShmConnection::overlappingSends() const
{
    return m_overlaps.load();
}

void FakeShmConnection::refuseSends(unsigned count)
{
    std::lock_guard lock(m_sendMutex);
    // Replaces whatever count was left. With a count of 2 and 5 as the next number, the running
    // connection refuses the sends numbered 5 and 6, and the third goes out as 7.
    m_refuse = count;
}

std::vector<FakeShmConnection::Captured> FakeShmConnection::captured() const
{
    std::lock_guard lock(m_captureMutex);
    return m_captured;
}

std::vector<PayloadBytes> FakeShmConnection::captured(Direction direction) const
{
    std::lock_guard lock(m_captureMutex);
    std::vector<PayloadBytes> messages;
    for (const auto& entry : m_captured) {
        if (entry.direction == direction) {
            messages.push_back(entry.bytes);
        }
    }
    return messages;
}

void FakeShmConnection::clearCaptured()
{
    std::lock_guard lock(m_captureMutex);
    m_captured.clear();
}

bool FakeShmConnection::waitForCaptured(Direction direction, std::size_t count, std::chrono::milliseconds timeout) const
{
    // Counts everything captured since the last clear, not since this call: with 2 acks already
    // there, waiting for one more needs a count of 3. A timeout gives false.
    std::unique_lock lock(m_captureMutex);
    return m_captureChanged.wait_for(lock, timeout, [&] {
        std::size_t seen = 0;
        for (const auto& entry : m_captured) {
            seen += entry.direction == direction ? 1 : 0;
        }
        return seen >= count;
    });
}

std::optional<unsigned int> FakeShmConnection::_sendCall(const std::function<std::optional<unsigned int>()>& send)
{
    // Counted before the send lock, which would line overlapping callers up
    // and hide them.
    if (m_sendsRunning.fetch_add(1) > 0) {
        // fetch_add returns the value before the addition, so the first caller adds nothing here
        // and three at once add 2.
        ++m_overlaps;
    }
    // Lowers the counter on return and also when send throws. It lives until the ack wait is over,
    // so a sender waiting there still counts as running.
    struct Leave
    {
        std::atomic<unsigned>& running;
        ~Leave() { running.fetch_sub(1); }
    } leave{m_sendsRunning};
    if (const auto pause = m_slowSendMs.load(); pause > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    }
    const auto number = send();
    if (number) {
        _awaitAckHandled(*number);
    }
    return number;
}

void FakeShmConnection::_awaitAckHandled(unsigned int number)
{
    std::unique_lock lock(m_earlyMutex);
    if (!m_earlyAck) {
        return;
    }
    // Bounded: a sender that holds a lock its own callback needs would wait
    // for ever otherwise.
    m_ackHandled.wait_for(lock, m_earlyLimit, [&] { return m_handled.contains(number); });
    // Each sender uses up one handled ack. The count outlives the notification, so an ack handled
    // before the wait began is found too.
    if (const auto found = m_handled.find(number); found != m_handled.end() && --found->second == 0) {
        m_handled.erase(found);
    }
}

std::optional<unsigned int> FakeShmConnection::_send(const Payload& message)
{
    // Refused silently, the number kept, as the link refuses while it does
    // not receive.
    if (!m_running) {
        return std::nullopt;
    }
    const unsigned int number = m_msgNr;
    m_msgNr = m_msgNr == kxsharedmemory::ShmConnection::kMaxMsgNr ? 0 : m_msgNr + 1;
    if (m_refuse > 0) {
        --m_refuse;
        TARVEL_LOG(error, kLogTag, "Can not send cmd: " << &message << " with cmdNr " << number);
        return std::nullopt;
    }
    const PayloadBytes bytes = kxsharedmemory::toBytes(message);
    // Recorded before submit, so that the command stands ahead of its answers in the capture.
    _record(Direction::Command, bytes);
    m_engine->submit(bytes);
    return number;
}

void FakeShmConnection::_deliver(Direction direction, const PayloadBytes& message)
{
    std::lock_guard lock(m_deliveryMutex);
    if (!m_running) {
        return;
    }
    // A copy: the callback may stop and restart the connection with another.
    const auto callback = direction == Direction::Ack ? m_ack : m_status;
    _record(direction, message);
    // Without a callback an ack is captured but not counted as handled, so a sender in early ack
    // mode waits out its limit.
    if (!callback) {
        return;
    }
    try {
        callback(message);
    } catch (const std::exception& e) {
        TARVEL_LOG(error, kLogTag, "A receive callback failed, the message is dropped: " << e.what());
    }
    if (direction == Direction::Ack) {
        const Payload ack = kxsharedmemory::toPayload(message);
        std::lock_guard early(m_earlyMutex);
        // The last part alone completes an ack: of three, 1/3 and 2/3 leave the sender waiting and
        // 3/3 releases it. An ack whose callback threw a std::exception counts as handled as well.
        if (m_earlyAck && ack.msgPart == ack.msgPartSum) {
            ++m_handled[ack.msgCnt];
            m_ackHandled.notify_all();
        }
    }
}

void FakeShmConnection::_record(Direction direction, const PayloadBytes& message)
{
    {
        std::lock_guard lock(m_captureMutex);
        m_captured.push_back({direction, message, std::this_thread::get_id()});
    }
    m_captureChanged.notify_all();
}

} // namespace kxmbsim

/*
 * Sends commands over a shared-memory connection and blocks the caller until the answer has been
 * put together from its parts. For each attempt a command takes the wait mutex, clears the answer
 * state, sends, stores the message number and sleeps on the condition variable. The connection's
 * callback enters at _ack, is sorted by data type and channel, and collects parts under the same
 * mutex until the last part or an error sets the finished flag and wakes the command. A finished
 * answer with an empty buffer means failure. Locks are taken in the order command, wait, send.
 */
#include "ublaze/shm/ShmUblaze.h"

#include <algorithm>
#include <stdexcept>

#include "HwLog.h"
#include "businesslogic/vtx/StringUtils.h"
#include "tarvel/system/Thread.h"
#include "ublaze/UBlazeUtils.h"

namespace businesslogic::vtx::hw {

namespace {

/// Data type of the hardware-state command: its answer has no header.
constexpr unsigned int kDataTypeHwState = 3;
/// A binary answer's first part: destination matrix at 2-17, result matrix
/// at 18-33 (4 x 4, bus-major).
constexpr std::size_t kDestinationOffset = 2;
constexpr std::size_t kResultOffset = 18;
// The end of the result matrix, 18 + 16 = 34: with at least this many bytes both matrices can be
// read in full.
constexpr std::size_t kModuleCheckBytes = 34;

// Parts count from 1, so a message in three parts ends with part 3 of 3 and a short one with part
// 1 of 1.
bool isEndOfMessage(const kxsharedmemory::Payload& message)
{
    return message.msgPart == message.msgPartSum;
}

/// The data as text up to its first NUL, at most the whole data field.
std::string payloadAckToString(const kxsharedmemory::Payload& message)
{
    const auto end = std::find(message.data.begin(), message.data.end(), '\0');
    return std::string(message.data.begin(), end);
}

} // namespace

ShmUblaze::ShmUblaze(std::unique_ptr<kxsharedmemory::IShmConnection> connection,
                     std::chrono::milliseconds answerTimeout, unsigned int attempts, Sleeper sleeper)
    : m_answerTimeout(answerTimeout), m_connection(std::move(connection)), m_attempts(attempts),
      m_sleeper(sleeper ? std::move(sleeper)
                        : Sleeper([](std::chrono::milliseconds pause) { tarvel::system::this_thread::sleep_for(pause); }))
{
    if (!m_connection) {
        throw std::invalid_argument("ShmUblaze needs a connection");
    }
    // The callback captures `this` and reaches the mutexes and answer buffers, so it is registered
    // in the body, when all members have been constructed.
    m_connection->initAck([this](const kxsharedmemory::ReceivedBuffer& message) { _ack(message); });
}

ShmUblaze::~ShmUblaze()
{
    // The callback uses the members declared after the connection: the
    // connection has to stop before they go.
    try {
        m_connection.reset();
    } catch (const std::exception& e) {
        // An exception leaving a destructor would terminate the process, so it is logged and goes
        // no further.
        KX_HW_LOG(error, "~ShmUblaze stopping the connection failed: " << e.what());
    }
}

bool ShmUblaze::command(const std::string& text, std::list<std::string>& answer)
{
    // Capturing by reference is fine here because _doCommand runs the attempt before it returns
    // and does not keep it.
    return _doCommand(text, [&] { return _doCommandStr(text, answer); });
}

bool ShmUblaze::command(const char* name, unsigned int dataType, const std::vector<unsigned char>& request,
                        std::vector<unsigned char>& answer)
{
    // A std::string must not be built from a null pointer. The name appears only in log messages,
    // so a substitute text does not change what is sent.
    const std::string commandName = name == nullptr ? "null" : name;
    return _doCommand(commandName, [&] { return _doCommandBin(commandName, dataType, request, answer); });
}

bool ShmUblaze::debugCmd(const std::string& text)
{
    if (text.size() > kxsharedmemory::kMaxCommandTextLength) {
        KX_HW_LOG(error, "debugCmd text of " << text.size() << " bytes does not fit into one message (at most "
                                             << kxsharedmemory::kMaxCommandTextLength << ")");
        return false;
    }
    {
        std::lock_guard lock(m_debugMutex);
        // The transcript starts with the command itself and is set before sending; set afterwards,
        // it could wipe out an answer that had already arrived.
        m_debugAnswer = text + "\r\n";
    }
    // Neither the command mutex nor the wait mutex: debug text never waits
    // for a command.
    std::optional<unsigned int> msgNr;
    {
        std::lock_guard send(m_sendMutex);
        msgNr = m_connection->sendCmd(text, kDebugChannel);
    }
    return msgNr.has_value();
}

// Returns the live transcript, not a snapshot: it changes as debug parts arrive, and the reference
// ends with this object.
const IShmUBlaze::DebugAnswer& ShmUblaze::debugAck() const
{
    return m_debugAnswer;
}

bool ShmUblaze::_doCommand(const std::string& name, const std::function<bool()>& attempt)
{
    // Held through all attempts and pauses, so other commands queue up here. With 3 attempts of
    // 200 ms each, a command that gets no answer blocks them for about 3 x (200 + 50) = 750 ms.
    std::lock_guard command(m_commandMutex);
    for (unsigned int i = 0; i < m_attempts; ++i) {
        // An answer whose status is not "OK" counts as a failed attempt just like a time-out, so
        // the target can receive the same text command several times.
        if (attempt()) {
            return true;
        }
        KX_HW_LOG(warning, "retry sending cmd " << i + 1 << "/" << m_attempts << " " << utils::quoted(name)
                                                << " after " << kRetryPause.count() << "ms");
        m_sleeper(kRetryPause);
    }
    KX_HW_LOG(error, "can not send after " << m_attempts << " retries the command " << utils::quoted(name));
    return false;
}

bool ShmUblaze::_doCommandStr(const std::string& text, std::list<std::string>& answer)
{
    WaitLock lock(m_waitMutex);
    const std::string sent = "#" + text;
    if (!_send(lock, [&] { return m_connection->sendCmd(sent, kMachineChannel); })) {
        return false;
    }
    if (!_waitForAnswer(lock, text)) {
        // The expected number stays in place, so late parts of this attempt can still be collected
        // during the pause; the clearing at the start of the next _send removes them.
        _clearAnswer();
        return false;
    }
    // The text is moved out before the state is cleared, and the lock is released before parsing
    // so that splitting and logging do not hold up the receive thread. A checksum error arrives
    // here as an empty payload, which getPayloadFromStr turns into false.
    const std::string payload = std::move(m_answerText);
    _clearAnswer();
    lock.unlock();
    return utils::getPayloadFromStr(text, payload, answer);
}

bool ShmUblaze::_doCommandBin(const std::string& name, unsigned int dataType,
                              const std::vector<unsigned char>& request, std::vector<unsigned char>& answer)
{
    WaitLock lock(m_waitMutex);
    const auto send = [&] {
        return m_connection->sendCmdBinary(dataType, request.data(), static_cast<unsigned int>(request.size()),
                                           kMachineChannel);
    };
    if (!_send(lock, send)) {
        return false;
    }
    // An empty buffer means that a check in the handler failed or that the answer carried no data.
    // Both count as failure, and `answer` then keeps its old content.
    const bool answered = _waitForAnswer(lock, name) && !m_answerData.empty();
    if (answered) {
        answer = m_answerData;
    }
    _clearAnswer();
    return answered;
}

bool ShmUblaze::_send(WaitLock& /*held*/, const std::function<std::optional<unsigned int>()>& send)
{
    // A new attempt starts from nothing: parts of an answer to an attempt
    // already given up never join this one.
    _clearAnswer();
    std::optional<unsigned int> msgNr;
    {
        // The connection calls back into nothing of ours while sending, so
        // holding the wait mutex here cannot deadlock; the handler waits for
        // it and then sees the number stored below.
        std::lock_guard sendLock(m_sendMutex);
        msgNr = send();
    }
    // Without a message number there is nothing to wait for: the attempt fails at once and the
    // previous expected number stays.
    if (!msgNr) {
        return false;
    }
    _applyMsgNr(*msgNr);
    return true;
}

void ShmUblaze::_applyMsgNr(unsigned int msgNr)
{
    m_expectedMsgNr = msgNr;
}

// The wait releases the mutex while it sleeps, which is what lets the handler in, and holds it
// again on return, so the caller may read or clear the answer buffers directly afterwards.
bool ShmUblaze::_waitForAnswer(WaitLock& lock, const std::string& name)
{
    // The predicate keeps spurious wake-ups from ending the wait and sees an
    // answer that finished before the wait began.
    if (m_answerCondition.wait_for(lock, m_answerTimeout, [this] { return m_answerFinished; })) {
        return true;
    }
    KX_HW_LOG_1MIN(warning, "waitForAnswer command " << utils::quoted(name) << ": timed out after "
                                                     << milliSecondsStr(m_answerTimeout.count()));
    KX_HW_LOG(debug, "waitForAnswer command " << utils::quoted(name) << ": timed out after "
                                              << milliSecondsStr(m_answerTimeout.count()));
    return false;
}

// Needs the wait mutex held. Resetting the flag together with the buffers is what makes the
// handler accept parts again, since it drops them while the flag is set.
void ShmUblaze::_clearAnswer()
{
    m_answerText.clear();
    m_answerData.clear();
    m_answerFinished = false;
}

// Needs the wait mutex held: a command then cannot miss the change between testing the flag and
// going to sleep.
void ShmUblaze::_finishAnswer()
{
    m_answerFinished = true;
    m_answerCondition.notify_all();
}

void ShmUblaze::_ack(const kxsharedmemory::PayloadBytes& bytes)
{
    const kxsharedmemory::Payload message = kxsharedmemory::toPayload(bytes);
    const bool lastPart = isEndOfMessage(message);
    // Data type 0 marks a text answer, any other value a binary one. In both cases `msgCnt` serves
    // as the message number that is compared with the one returned by the send call.
    if (message.dataType == 0) {
        _strAck(message.channelNr, payloadAckToString(message), lastPart, message.msgCnt);
    } else {
        _binAck(message.channelNr, message, lastPart, message.msgCnt);
    }
}

void ShmUblaze::_strAck(unsigned int channel, const std::string& text, bool lastPart, unsigned int msgNr)
{
    if (channel == kMachineChannel) {
        std::lock_guard lock(m_waitMutex);
        if (_isAnswerForMessage(msgNr)) {
            _machineAckStr(text, lastPart, msgNr);
        } else {
            _logInvalidAck(msgNr);
        }
    } else if (channel == kDebugChannel) {
        KX_HW_LOG(debug, "Got debug ack: '" << text << "'");
        std::lock_guard lock(m_debugMutex);
        // Debug text is appended in order of arrival, with no check of message number or last
        // part, unlike answers on the machine channel.
        m_debugAnswer = m_debugAnswer.value() + text;
    } else {
        KX_HW_LOG(warning, "Got invalid dest if: " << channel);
    }
}

void ShmUblaze::_binAck(unsigned int channel, const kxsharedmemory::Payload& message, bool lastPart,
                        unsigned int msgNr)
{
    if (channel != kMachineChannel) {
        KX_HW_LOG(warning, "Got invalid dest if: " << channel << " - needed if: " << kMachineChannel);
        return;
    }
    std::lock_guard lock(m_waitMutex);
    if (_isAnswerForMessage(msgNr)) {
        _machineAckBin(message, lastPart);
    } else {
        _logInvalidAck(msgNr);
    }
}

void ShmUblaze::_machineAckStr(const std::string& text, bool lastPart, unsigned int msgNr)
{
    KX_HW_LOG(debug, "Got machine ack: '" << text << "'" << " as last part " << lastPart);
    if (m_answerFinished) {
        KX_HW_LOG(debug, "src/ublaze/shm/ShmUblaze:machineAckStr part after the end of answer " << msgNr
                                                                                               << " dropped");
        return;
    }
    m_answerText += text;
    if (!lastPart) {
        return;
    }
    // Line ends only go once the whole answer is there: a part may end
    // between the "\r" and the "\n".
    const std::string answer = utils::cleanUpString(m_answerText);
    // The input is the separate copy `answer` because the payload is written straight into
    // m_answerText. On failure that member still holds the raw text and has to be cleared, so that
    // the command sees an empty payload and fails without waiting for the time-out.
    if (!utils::checkChecksum(answer, m_answerText)) {
        KX_HW_LOG(error, "checksum error in payload: " << utils::quoted(answer) << "for msg nr: " << msgNr);
        m_answerText.clear();
    }
    _finishAnswer();
}

void ShmUblaze::_machineAckBin(const kxsharedmemory::Payload& message, bool lastPart)
{
    if (m_answerFinished) {
        // The answer failed on an earlier part: what follows must not make
        // it look complete.
        KX_HW_LOG(debug, "src/ublaze/shm/ShmUblaze:machineAckBin part " << static_cast<unsigned>(message.msgPart)
                                                                        << " after the end of the answer dropped");
        return;
    }
    const std::size_t size = message.dataSize;
    if (size > message.data.size()) {
        // Failing the answer now spares the caller a wait for the time-out.
        KX_HW_LOG(error, "machineAckBin part " << static_cast<unsigned>(message.msgPart) << " of "
                                               << static_cast<unsigned>(message.msgPartSum) << " claims " << size
                                               << " data bytes, a message holds " << message.data.size()
                                               << ": answer dropped");
        m_answerData.clear();
        _finishAnswer();
        return;
    }
    // The matrices are looked for in part 1 only; later parts, and hardware-state answers as a
    // whole, are appended without this check.
    if (message.msgPart == 1 && message.dataType != kDataTypeHwState) {
        if (size < kModuleCheckBytes) {
            KX_HW_LOG(error, "succeededAllModules answer of " << size << " bytes has no result matrix (needs "
                                                              << kModuleCheckBytes << ")");
            m_answerData.clear();
            _finishAnswer();
            return;
        }
        for (unsigned int bus = 0; bus < 4; ++bus) {
            for (unsigned int module = 0; module < 4; ++module) {
                // A module's result byte has to repeat its destination byte. For bus 2, module 3
                // the offset is 4 x 2 + 3 = 11, so byte 13 is compared with byte 29. The first
                // difference fails the whole answer.
                const unsigned int expected = message.data[kDestinationOffset + 4 * bus + module];
                const unsigned int returned = message.data[kResultOffset + 4 * bus + module];
                if (expected != returned) {
                    KX_HW_LOG(error, "First error by setting command at module address: "
                                         << bus << "." << module << " | exp: " << expected
                                         << " returned: " << returned);
                    m_answerData.clear();
                    _finishAnswer();
                    return;
                }
            }
        }
    }
    // Only the `size` bytes in use are taken, not the whole data field. The matrices are not cut
    // off, so the caller receives them at the front of the answer.
    m_answerData.insert(m_answerData.end(), message.data.begin(),
                        message.data.begin() + static_cast<std::ptrdiff_t>(size));
    // A part that leaves the buffer empty ends the answer even if more parts are announced; the
    // command then fails at once.
    if (lastPart || m_answerData.empty()) {
        _finishAnswer();
    }
}

// A late part of an earlier attempt stops matching once a newer send has stored a different
// number, and is then logged and dropped.
bool ShmUblaze::_isAnswerForMessage(unsigned int msgNr) const
{
    return msgNr == m_expectedMsgNr;
}

void ShmUblaze::_logInvalidAck(unsigned int msgNr) const
{
    KX_HW_LOG(error, "Got invalid ack with msg nr " << msgNr << ". Expected msg nr is: " << m_expectedMsgNr.load());
}

} // namespace businesslogic::vtx::hw

#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "businesslogic/vtx/hw/IShmUBlaze.h"
#include "kxsharedmemory/Payload.h"
#include "kxsharedmemory/ShmConnection.h"

namespace businesslogic::vtx::hw {

/// The MicroBlaze link over a shared-memory connection. Owns the connection
/// and takes its acknowledgement callback at construction; the owner starts
/// the connection (initPvAndStart) afterwards.
///
/// Text commands go out as "#" + text on the machine channel (4), binary
/// commands by data type on the same channel, debug text on channel 5. Each
/// command is tried up to the attempt count, each attempt waiting up to the
/// answer time-out for its acknowledgement, with a 50 ms pause after every
/// failed attempt.
///
/// Threads: commands and debug text from any thread (see IUBlaze); the
/// acknowledgement handler runs on the connection's receive thread.
class ShmUblaze final : public IShmUBlaze
{
public:
    static constexpr unsigned int kMachineChannel = 4;
    static constexpr unsigned int kDebugChannel = 5;
    static constexpr std::chrono::milliseconds kRetryPause{50};

    /// Sleeps the pause after a failed attempt; tests put their own steps
    /// there.
    using Sleeper = std::function<void(std::chrono::milliseconds)>;

    /// `answerTimeout` per attempt, `attempts` tries per command (0: every
    /// command fails at once, nothing sent). `sleeper` empty: the monotonic
    /// clock's sleep. Throws std::invalid_argument for a null connection.
    ShmUblaze(std::unique_ptr<kxsharedmemory::IShmConnection> connection, std::chrono::milliseconds answerTimeout,
              unsigned int attempts, Sleeper sleeper = {});
    /// Stops and releases the connection before anything its callback uses
    /// goes away. No command may be running.
    ~ShmUblaze() override;
    ShmUblaze(const ShmUblaze&) = delete;
    ShmUblaze& operator=(const ShmUblaze&) = delete;

    bool command(const std::string& text, std::list<std::string>& answer) override;
    bool command(const char* name, unsigned int dataType, const std::vector<unsigned char>& request,
                 std::vector<unsigned char>& answer) override;
    bool debugCmd(const std::string& text) override;
    const DebugAnswer& debugAck() const override;

private:
    using WaitLock = std::unique_lock<std::mutex>;

    bool _doCommand(const std::string& name, const std::function<bool()>& attempt);
    bool _doCommandStr(const std::string& text, std::list<std::string>& answer);
    bool _doCommandBin(const std::string& name, unsigned int dataType, const std::vector<unsigned char>& request,
                       std::vector<unsigned char>& answer);
    /// Under the wait mutex: clears the answer state, sends, and stores the
    /// number of the message sent as the expected one.
    bool _send(WaitLock& lock, const std::function<std::optional<unsigned int>()>& send);
    void _applyMsgNr(unsigned int msgNr);
    bool _waitForAnswer(WaitLock& lock, const std::string& name);
    void _clearAnswer();
    void _finishAnswer();

    void _ack(const kxsharedmemory::PayloadBytes& message);
    void _strAck(unsigned int channel, const std::string& text, bool lastPart, unsigned int msgNr);
    void _binAck(unsigned int channel, const kxsharedmemory::Payload& message, bool lastPart, unsigned int msgNr);
    void _machineAckStr(const std::string& text, bool lastPart, unsigned int msgNr);
    void _machineAckBin(const kxsharedmemory::Payload& message, bool lastPart);
    bool _isAnswerForMessage(unsigned int msgNr) const;
    void _logInvalidAck(unsigned int msgNr) const;

    const std::chrono::milliseconds m_answerTimeout;
    std::unique_ptr<kxsharedmemory::IShmConnection> m_connection;
    const unsigned int m_attempts;
    const Sleeper m_sleeper;

    // Guards the read-and-append of the transcript against a new transcript
    // begun at the same time; the value has its own locks for readers.
    std::mutex m_debugMutex;
    DebugAnswer m_debugAnswer;

    // Written and compared under m_waitMutex; atomic for readers outside it
    // (messages).
    std::atomic<unsigned int> m_expectedMsgNr{0};
    // One command at a time, held for all its attempts.
    std::mutex m_commandMutex;
    // Guards the answer state below and the expected number. A command holds
    // it while it sends and stores the number, the handler while it compares
    // and appends: so the handler always compares with the number of the
    // command in flight, however fast the answer comes.
    std::mutex m_waitMutex;
    std::condition_variable m_answerCondition;
    std::string m_answerText;
    std::vector<unsigned char> m_answerData;
    bool m_answerFinished = false;
    // Only one thread at a time may be inside the connection's send calls:
    // commands take it inside m_waitMutex, debug text alone.
    std::mutex m_sendMutex;
};

} // namespace businesslogic::vtx::hw

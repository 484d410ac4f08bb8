#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kxmbsim/BoardModel.h"
#include "kxmbsim/Clock.h"
#include "kxmbsim/Faults.h"
#include "kxmbsim/Scenario.h"
#include "kxmbsim/Types.h"
#include "kxsharedmemory/Payload.h"

namespace kxmbsim {

/// Where the engine's messages go: the in-process fake connection, or the
/// rings of the simulator process.
///
/// Called on the engine's thread only, one message at a time, never while
/// the engine's lock is held: a sink may call the engine's control API.
class IEngineSink
{
public:
    virtual ~IEngineSink() = default;
    virtual void deliverAck(const kxsharedmemory::PayloadBytes& message) = 0;
    virtual void deliverStatus(const kxsharedmemory::PayloadBytes& message) = 0;
    /// After the messages that fell due together: the ring side raises one
    /// interrupt per batch.
    virtual void endOfBatch() {}
};

struct EngineOptions
{
    Scenario scenario;
    /// Models of the present boards; none: boards without behaviour.
    std::shared_ptr<const BoardModelRegistry> models;
    /// The engine's time; none: the steady clock.
    std::shared_ptr<IClock> clock;
    /// The command log keeps this many of the newest commands (at least
    /// one), so that a long simulated run does not grow without bound.
    std::size_t commandLogLimit = 100000;
};

/// The simulated MicroBlaze: fed with command messages, it produces their
/// acknowledgements and status messages (process values, log text,
/// transistor-state reports) on a worker thread of its own.
///
/// Commands on channels 0 and 4 are served alike, debug text on channel 5
/// from the scripts. Answers go out on the command's channel with its
/// msgCnt, data longer than one message in parts. The acknowledgements of a
/// command go out before any status message it causes.
///
/// Threads: every member may be called from any thread except where said.
/// Answers and status messages reach the sink on the engine's thread only,
/// never inside submit() or a control call. Time-dependent behaviour
/// (delays, the periodic stream) follows the injected clock: with a
/// ManualClock nothing happens until the test advances it.
///
/// Throws tarvel::system::LogicError for a bad scenario (construction) and
/// for control calls naming a board, table or channel that does not exist.
class Engine
{
public:
    explicit Engine(EngineOptions options);
    /// Stops the worker; queued and scheduled messages are dropped.
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    /// Sets the one sink (nullptr: none; messages due meanwhile are
    /// dropped). Returns once no delivery to the previous sink runs, unless
    /// called on the engine's thread.
    void setSink(IEngineSink* sink);

    /// Queues one command message for the worker; returns at once.
    void submit(const kxsharedmemory::PayloadBytes& command);

    /// Waits until every queued command is served and every message due on
    /// the clock is delivered. False when that took longer than `timeout`.
    /// Not from the engine's thread.
    bool sync(std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // Commands seen.

    /// The commands served so far (the newest commandLogLimit), in arrival
    /// order.
    std::vector<LoggedCommand> commandLog() const;
    /// Empties the log; indexes start again at 0.
    void clearCommandLog();
    /// The first logged command with an index at or after `fromIndex` for
    /// which `match` holds, waiting up to `timeout` for it to be served.
    /// `match` runs under the engine's lock: it must not call the engine.
    std::optional<LoggedCommand> waitForCommand(const std::function<bool(const LoggedCommand&)>& match,
                                                std::chrono::milliseconds timeout, std::size_t fromIndex = 0);

    // Faults and answers.

    void addFault(const Fault& fault);
    void clearFaults();
    /// Faults not yet used up.
    std::vector<Fault> faults() const;
    void setAnswer(const AnswerOverride& answer);
    void clearAnswers();
    void setDebugScript(const DebugScript& script);
    void setVersionText(const std::string& version);

    // Boards.

    /// The 46-byte hardware-state answer of the present boards.
    std::array<std::uint8_t, 46> hardwareState() const;
    std::vector<std::uint8_t> eeprom(const BoardSlot& slot) const;
    /// Writes `bytes` at `offset`; throws tarvel::system::LogicError when it
    /// does not fit into the EEPROM.
    void writeEeprom(const BoardSlot& slot, std::size_t offset, const std::vector<std::uint8_t>& bytes);
    ChannelValue processValue(const BoardSlot& slot, const std::string& table, unsigned channel) const;
    void setProcessValue(const BoardSlot& slot, const std::string& table, unsigned channel, const ChannelValue& value);
    /// Runs `f` with the board's model under the engine's lock.
    template <typename Model>
    void withModel(const BoardSlot& slot, const std::function<void(Model&)>& f);

    /// What commands 11 and 13 recorded: their arguments joined by blanks.
    std::string debugConfig() const;
    std::string clockText() const;

    // Status messages.

    /// Emits the records of every table of every present board (slot order,
    /// then table order), or of one board.
    void emitProcessValues();
    void emitProcessValues(const BoardSlot& slot);
    /// Emits one log text (data type 6); "\r\n" is added unless it ends
    /// so. Split at `splitOffsets` into parts, and into parts of at most
    /// 1,015 bytes in any case.
    void emitLogText(const std::string& text, const std::vector<std::size_t>& splitOffsets = {});
    void emitTransistorReports(const BoardSlot& slot, const TransistorReportSpec& spec);
    /// Emits one status message of any data type with `data` as it is (no
    /// record built, no fault applied): records of boards without a model,
    /// or kinds the link does not know. Split at `splitOffsets` as log text.
    void emitStatus(unsigned dataType, const std::vector<std::uint8_t>& data,
                    const std::vector<std::size_t>& splitOffsets = {});
    /// Holds and resumes the periodic process-value stream; explicit
    /// emissions still go out.
    void pauseStreams();
    void resumeStreams();
    /// Sets the stream's period (0: no stream); the next record is one
    /// period from now.
    void setPvPeriod(std::chrono::milliseconds period);

private:
    void _withModel(const BoardSlot& slot, const std::function<void(IBoardModel&)>& f);
    /// Throws tarvel::system::LogicError: the model at `slot` is not of the
    /// kind asked for.
    [[noreturn]] static void _throwOtherModel(const BoardSlot& slot);

    class Impl;
    std::unique_ptr<Impl> m_impl;
};

template <typename Model>
void Engine::withModel(const BoardSlot& slot, const std::function<void(Model&)>& f)
{
    _withModel(slot, [&](IBoardModel& model) {
        auto* typed = dynamic_cast<Model*>(&model);
        if (typed == nullptr) {
            _throwOtherModel(slot);
        }
        f(*typed);
    });
}

} // namespace kxmbsim

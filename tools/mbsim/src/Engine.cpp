/*
 * Simulates the boards behind a message link: commands go in through submit(), and
 * acknowledgements and status messages come out through an IEngineSink. One worker thread serves
 * the queued commands, writes each into a bounded log and puts the answers into an outbox ordered
 * by due time, from which it delivers them with the lock released. A periodic tick in the same
 * outbox makes the boards emit their process-value records. Fault and override tables bend the
 * answers on the way out, while public calls read or change the same state under one mutex. Time
 * comes from an IClock, so a stepped clock can drive the whole schedule.
 */
#include "kxmbsim/Engine.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "FaultTable.h"
#include "MbSimLog.h"
#include "Wire.h"
#include "kxmbsim/Bytes.h"
#include "tarvel/system/Exception.h"
#include "tarvel/system/Thread.h"

namespace kxmbsim {

using kxsharedmemory::PayloadBytes;
using TimePoint = IClock::TimePoint;
using Faults = std::map<FaultKind, Fault>;

namespace {

// Link channels: the tester's, the driver's machine channel, its debug
// channel.
constexpr unsigned kChannelTester = 0;
constexpr unsigned kChannelMachine = 4;
constexpr unsigned kChannelDebug = 5;

// These two sizes count only for a board without a model; a model states its own EEPROM size.
constexpr std::size_t kAcbEepromSize = 49152;
constexpr std::size_t kBoardEepromSize = 512;
// Fills the part of an EEPROM that its initial image does not cover.
constexpr std::uint8_t kErasedByte = 0xff;

// Text commands the engine serves itself.
constexpr unsigned kCmdGetVersion = 6;
// This command and the next one only store their arguments as text, which debugConfig() and
// clockText() hand back.
constexpr unsigned kCmdDbgSetCfg = 11;
constexpr unsigned kCmdSysClkSet = 13;

// Binary command data types.
constexpr unsigned kTypeEepromRead = 1;
constexpr unsigned kTypeEepromWrite = 2;
constexpr unsigned kTypeHwState = 3;
constexpr unsigned kTypeHwAccess = 4;

// Fallbacks for faults that carry no value of their own. This one is the byte count to which the
// 46-byte hardware state is cut.
constexpr unsigned kDefaultHwStateShort = 20;
// Replaces the hwMinor field of a process-value record under PvUnknownKey.
constexpr unsigned kDefaultUnknownMinor = 0xee;
// Replaces the data type of the message around a record under PvDataType; the record's own type
// field stays.
constexpr unsigned kDefaultPvDataType = 4;
// Written into the size field of a log text message under LogTextOversize, whatever the real
// length is.
constexpr unsigned kDefaultLogOversize = 1016;

// Puts one blank between words and none at the ends, so an empty list gives an empty string.
// Callers test for that before they add a blank after "OK".
std::string join(const std::vector<std::string>& words)
{
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        text += (i == 0 ? "" : " ") + words[i];
    }
    return text;
}

// Collects several remarks on one command in a single string, parted by "; ", because serving a
// command for many modules can fail differently for each.
void addNote(LoggedCommand& entry, const std::string& note)
{
    entry.note += (entry.note.empty() ? "" : "; ") + note;
}

// The library's own exceptions keep their message where extractErrorMessage() finds it; every
// other exception gives what().
std::string errorText(const std::exception& e)
{
    if (const auto* ours = dynamic_cast<const tarvel::system::Exception*>(&e)) {
        return tarvel::system::extractErrorMessage(*ours);
    }
    return e.what();
}

// Ack and Status choose the sink method. A Tick carries no bytes and does not reach the sink:
// _takeDue() consumes it and emits records in its place.
enum class OutKind
{
    Ack,
    Status,
    Tick,
};

struct Outgoing
{
    OutKind kind = OutKind::Status;
    PayloadBytes bytes{};
};

// The live state of one process-value table: the addressing fields that go into each record and
// the current channel values. The number of values fixes the number of channels.
struct Table
{
    std::string name;
    unsigned dataType = kPvAdc;
    unsigned hwMajor = 0;
    unsigned hwMinor = 0;
    unsigned port = 0;
    unsigned addr = 0;
    std::vector<ChannelValue> values;
    bool sendOnChange = false;
    /// A channel of a sendOnChange table changed while a command was served.
    bool changed = false;
};

// Everything the engine keeps for one slot. Boards are created in the constructor and stay in the
// map until the engine ends, so pointers to them remain valid while reports are pending.
struct Board
{
    BoardSlot slot;
    unsigned hwType = 0;
    std::vector<std::uint8_t> eeprom;
    // Null for a board without a model. Such a board still serves EEPROM commands and shows up in
    // the hardware state, but has no tables and no text commands.
    std::unique_ptr<IBoardModel> model;
    // Size of a whole hardware access command, its header included, as _hwAccess() compares it
    // with the full data.
    std::size_t hwAccessSize = 0;
    std::vector<TextCommand> textCommands;
    std::vector<Table> tables;

    // Looks the table up by name, which is unique within a board because the constructor refuses
    // duplicates. Channels count from 0: index 3 in a table of three throws with "has 3 channels,
    // not 4".
    const ChannelValue& channel(const std::string& name, unsigned index) const
    {
        for (const auto& table : tables) {
            if (table.name != name) {
                continue;
            }
            if (index >= table.values.size()) {
                TARVEL_THROW(tarvel::system::LogicError, toString(slot) + " table \"" + name + "\" has " +
                                                             std::to_string(table.values.size()) + " channels, not " +
                                                             std::to_string(index + 1));
            }
            return table.values[index];
        }
        TARVEL_THROW(tarvel::system::LogicError, toString(slot) + " has no process-value table \"" + name + "\"");
    }

    ChannelValue& channel(const std::string& name, unsigned index)
    {
        return const_cast<ChannelValue&>(std::as_const(*this).channel(name, index)); // same element, writable
    }
};

/// Transistor reports asked for while a command is served: they wait for
/// the command's acknowledgement.
using PendingReports = std::vector<std::pair<Board*, TransistorReportSpec>>;

/// An answer before the faults: text to checksum, or bytes as they are.
struct Answer
{
    // When set, the text still goes through _composeText(), which adds the checksum and line end
    // and applies the text faults. When empty, data is sent without that step.
    std::optional<std::string> payload;
    std::vector<std::uint8_t> data;
};

/// The first 45 bytes of an EEPROM command (zeros behind a short one) with
/// no result bit set: the start of its answer.
std::vector<std::uint8_t> eepromEcho(std::span<const std::uint8_t> data)
{
    // The copy stops at the shorter of the two lengths. The resize has to come before the fill,
    // since the 16 result bytes of a short command would otherwise lie outside the vector.
    std::vector<std::uint8_t> echo(data.begin(), data.begin() + std::min(data.size(), wire::kEepromCommandLength));
    echo.resize(wire::kEepromCommandLength, 0);
    std::fill_n(echo.begin() + wire::kResultOffset, 16, 0);
    return echo;
}

// Compares what an override applies to and not what it answers. Two overrides with equal filters
// count as the same entry, and setAnswer() replaces the older one.
bool sameFilters(const AnswerOverride& a, const AnswerOverride& b)
{
    return a.command == b.command && a.dataType == b.dataType && a.board == b.board;
}

} // namespace

// Methods without an underscore take m_mutex themselves. Those with one expect it to be held
// already, apart from _run(), which takes it, _deliver(), which runs without it, and the helpers
// that touch no guarded state. The mutex is not recursive, so an underscore method must not call a
// locking one.
class Engine::Impl
{
public:
    explicit Impl(EngineOptions options);
    ~Impl();

    void setSink(IEngineSink* sink);
    void submit(const PayloadBytes& command);
    bool sync(std::chrono::milliseconds timeout);

    std::vector<LoggedCommand> commandLog() const;
    void clearCommandLog();
    std::optional<LoggedCommand> waitForCommand(const std::function<bool(const LoggedCommand&)>& match,
                                                std::chrono::milliseconds timeout, std::size_t fromIndex);

    void addFault(const Fault& fault);
    void clearFaults();
    std::vector<Fault> faults() const;
    void setAnswer(const AnswerOverride& answer);
    void clearAnswers();
    void setDebugScript(const DebugScript& script);
    void setVersionText(const std::string& version);

    std::array<std::uint8_t, 46> hardwareState() const;
    std::vector<std::uint8_t> eeprom(const BoardSlot& slot) const;
    void writeEeprom(const BoardSlot& slot, std::size_t offset, const std::vector<std::uint8_t>& bytes);
    ChannelValue processValue(const BoardSlot& slot, const std::string& table, unsigned channel) const;
    void setProcessValue(const BoardSlot& slot, const std::string& table, unsigned channel, const ChannelValue& value);
    void withModel(const BoardSlot& slot, const std::function<void(IBoardModel&)>& f);
    std::string debugConfig() const;
    std::string clockText() const;

    void emitProcessValues(const std::optional<BoardSlot>& slot);
    void emitLogText(const std::string& text, const std::vector<std::size_t>& splitOffsets);
    void emitTransistorReports(const BoardSlot& slot, const TransistorReportSpec& spec);
    void emitStatus(unsigned dataType, const std::vector<std::uint8_t>& data,
                    const std::vector<std::size_t>& splitOffsets);
    void pauseStreams(bool paused);
    void setPvPeriod(std::chrono::milliseconds period);

private:
    /// The board model's view while one of its calls runs.
    class Context : public IBoardContext
    {
    public:
        // Keeps references to the board and to the command's pending list, so it must not outlive
        // the model call it was made for. The lock is held during that call.
        Context(Board& board, PendingReports& pending) : m_board(board), m_pending(pending) {}
        const BoardSlot& slot() const override { return m_board.slot; }
        unsigned hwType() const override { return m_board.hwType; }
        std::vector<std::uint8_t>& eeprom() override { return m_board.eeprom; }
        ChannelValue processValue(const std::string& table, unsigned channel) const override
        {
            return m_board.channel(table, channel);
        }
        void setProcessValue(const std::string& table, unsigned channel, const ChannelValue& value) override
        {
            // The comparison has to happen before the assignment. Writing an equal value leaves
            // the table unmarked and so causes no extra record.
            ChannelValue& current = m_board.channel(table, channel);
            if (current != value) {
                for (Table& t : m_board.tables) {
                    t.changed = t.changed || (t.sendOnChange && t.name == table);
                }
            }
            current = value;
        }
        // Only notes the request. _send() or _emitBoard() turns it into messages once the model
        // call is over.
        void reportTransistors(const TransistorReportSpec& spec) override { m_pending.emplace_back(&m_board, spec); }

    private:
        Board& m_board;
        // Scheduled once the command's acknowledgement is.
        PendingReports& m_pending;
    };

    void _run();
    /// Outside the lock, on the worker.
    void _deliver(IEngineSink& sink, const std::vector<Outgoing>& batch);
    void _serve(const PayloadBytes& command);
    void _serveText(const wire::MessageHeader& header, std::span<const std::uint8_t> data, LoggedCommand& entry);
    void _serveBinary(const wire::MessageHeader& header, std::span<const std::uint8_t> data, LoggedCommand& entry);
    void _serveDebug(const wire::MessageHeader& header, std::span<const std::uint8_t> data, LoggedCommand& entry);
    std::optional<std::vector<std::string>> _dispatchText(unsigned number, const std::vector<std::string>& args,
                                                          LoggedCommand& entry, PendingReports& pending);
    std::vector<std::uint8_t> _eepromRead(std::span<const std::uint8_t> data, const CommandHeader& header,
                                          const Faults& faults, LoggedCommand& entry);
    std::vector<std::uint8_t> _eepromWrite(std::span<const std::uint8_t> data, const CommandHeader& header,
                                           LoggedCommand& entry);
    std::vector<std::uint8_t> _hwAccess(std::span<const std::uint8_t> data, const CommandHeader& header,
                                        LoggedCommand& entry, PendingReports& pending);
    // Returns null and leaves a note when no board fits, so that the caller can go on with the
    // next addressed module.
    Board* _boardAt(const CommandHeader& header, const ModuleAddress& module, LoggedCommand& entry);
    /// The board at `module` when `length` bytes at `address` lie in its
    /// EEPROM; nothing, with a note, otherwise.
    Board* _eepromBoard(const char* what, const CommandHeader& header, const ModuleAddress& module,
                        std::uint64_t address, std::uint64_t length, LoggedCommand& entry);
    // The result points into m_answers and holds only while the lock is kept and the list is
    // unchanged.
    const AnswerOverride* _override(const FaultSubject& subject) const;
    static std::string _composeText(const std::string& payload, const Faults& faults);
    void _send(const wire::MessageHeader& command, unsigned ackType, std::vector<std::uint8_t> data,
               const Faults& faults, PendingReports& pending);
    void _scheduleReports(Board& board, const TransistorReportSpec& spec, TimePoint base);
    void _scheduleStatus(TimePoint due, unsigned dataType, const std::vector<std::uint8_t>& data,
                         const std::vector<std::size_t>& cuts = {}, std::optional<unsigned> dataSizeField = {});
    void _schedule(TimePoint due, Outgoing outgoing);
    void _emitBoard(Board& board);
    void _emitTable(const Board& board, const Table& table, TimePoint now);
    /// The records of the sendOnChange tables that a served command changed.
    void _emitChanged();
    void _scheduleTick(TimePoint due);
    std::vector<Outgoing> _takeDue();
    std::array<std::uint8_t, 46> _hardwareState() const;
    bool _anythingDue() const;
    Board& _board(const BoardSlot& slot);
    const Board& _board(const BoardSlot& slot) const;
    void _checkNotWorker(const char* what) const;

    // Declared before m_start, which is initialised from it; members are initialised in the order
    // of their declaration.
    std::shared_ptr<IClock> m_clock;
    // Zero point of the millisecond timestamps in the process-value records.
    const TimePoint m_start;

    // Guards everything below, the boards and their models included. The
    // worker holds it while it serves a command and releases it to deliver.
    mutable std::mutex m_mutex;
    // Wakes the worker: a command, a scheduled message, a step of the clock.
    std::condition_variable m_wake;
    // Signals waiters of sync() and setSink(): the worker went idle or ended
    // a delivery.
    std::condition_variable m_changed;
    // Signals waitForCommand(): a command was logged.
    std::condition_variable m_logged;

    std::map<BoardSlot, Board> m_boards;
    // The single answer word of the version command. A new text counts for commands served after
    // the change.
    std::string m_version;
    std::string m_debugConfig;
    std::string m_clockText;
    FaultTable m_faults;
    // Searched from the front, and the first match wins, so the order of insertion matters.
    std::vector<AnswerOverride> m_answers;
    std::vector<DebugScript> m_debugScripts;
    // The newest commands; m_log[0] has the index m_logBase.
    std::deque<LoggedCommand> m_log;
    // Rises by one for each command dropped from the front, which keeps an entry's index steady
    // while the log moves on. With 100 entries kept after 130 commands it is 30, and m_log[0] is
    // command 30.
    std::size_t m_logBase = 0;
    const std::size_t m_logLimit;

    // Commands not yet served. The worker empties this queue before it looks at the outbox.
    std::deque<PayloadBytes> m_inputs;
    // Ordered by due time, then by scheduling order: the acknowledgements of
    // a command are scheduled before what it causes, so at equal times they
    // go out first.
    std::map<std::pair<TimePoint, std::uint64_t>, Outgoing> m_outbox;
    // Second half of the outbox key. It makes each key unique, so two messages with the same due
    // time do not displace each other.
    std::uint64_t m_sequence = 0;
    // Message counter shared by all status messages, whether log text, reports or records. It
    // advances once per message and not per part.
    unsigned m_statusCnt = 0;
    // Counts records across all boards and tables, so consecutive records of one table need not
    // have consecutive numbers.
    std::uint32_t m_tickCnt = 0;
    // Zero means that no tick is scheduled and no periodic records are sent.
    std::chrono::milliseconds m_period{0};
    // Holds back periodic and on-change records. Records asked for through emitProcessValues() go
    // out regardless.
    bool m_paused = false;

    // Not owned. While it is null, due messages are taken from the outbox and dropped.
    IEngineSink* m_sink = nullptr;
    // True while the worker is calling the sink without the lock. setSink() and sync() rely on it
    // to see a delivery that is still running.
    bool m_delivering = false;
    bool m_stopping = false;

    std::uint64_t m_clockSubscription = 0;
    std::thread m_worker;
};

// Builds the boards first, then applies values, answers and faults, and starts the thread last.
// Any bad entry throws before a thread exists. The log limit is raised to at least 1, so the
// newest command can be found even if the options say 0.
Engine::Impl::Impl(EngineOptions options)
    : m_clock(options.clock ? std::move(options.clock) : std::make_shared<SteadyClock>()), m_start(m_clock->now()),
      m_logLimit(std::max<std::size_t>(options.commandLogLimit, 1))
{
    Scenario& scenario = options.scenario;
    m_version = scenario.version;
    for (auto& spec : scenario.boards) {
        validateSlot(spec.slot);
        // The type is sent as a single byte in the hardware state, so 255 is the largest that
        // survives the cast there.
        if (spec.hwType > 0xff) {
            TARVEL_THROW(tarvel::system::LogicError,
                         toString(spec.slot) + ": hardware type " + std::to_string(spec.hwType) + " is not one byte");
        }
        if (m_boards.contains(spec.slot)) {
            TARVEL_THROW(tarvel::system::LogicError, toString(spec.slot) + " is listed twice");
        }
        Board board;
        board.slot = spec.slot;
        board.hwType = spec.hwType;
        if (options.models) {
            board.model = options.models->create(spec.slot, spec.hwType);
        }
        // The model's size comes first, then the default for the slot's major number.
        const std::size_t size = board.model                    ? board.model->eepromSize()
                                 : spec.slot.major == kMajorAcb ? kAcbEepromSize
                                                                : kBoardEepromSize;
        // An explicit image wins over the model's default. With neither, the image is empty and
        // the whole EEPROM reads as 0xff.
        board.eeprom = spec.eeprom   ? *spec.eeprom
                       : board.model ? board.model->defaultEeprom()
                                     : std::vector<std::uint8_t>{};
        // Has to be tested before the resize below, which would cut off a long image without a
        // word.
        if (board.eeprom.size() > size) {
            TARVEL_THROW(tarvel::system::LogicError,
                         toString(spec.slot) + ": an EEPROM image of " + std::to_string(board.eeprom.size()) +
                             " bytes does not fit into its " + std::to_string(size) + "-byte EEPROM");
        }
        // A 100-byte image in a 512-byte EEPROM is followed by 412 bytes of 0xff.
        board.eeprom.resize(size, kErasedByte);
        if (board.model) {
            board.hwAccessSize = board.model->hwAccessSize();
            board.textCommands = board.model->textCommands();
            for (const PvTable& tableSpec : board.model->pvTables()) {
                wire::entrySize(tableSpec.dataType);
                // Names must be unique because channel() stops at the first table with a matching
                // name; a second one could not be reached.
                if (std::any_of(board.tables.begin(), board.tables.end(),
                                [&](const Table& t) { return t.name == tableSpec.name; })) {
                    TARVEL_THROW(tarvel::system::LogicError,
                                 toString(spec.slot) + ": table \"" + tableSpec.name + "\" is listed twice");
                }
                Table table;
                table.name = tableSpec.name;
                table.dataType = tableSpec.dataType;
                // Fields that the model leaves open fall back to the board's own place: major,
                // type, bus and module.
                table.hwMajor = tableSpec.hwMajor.value_or(spec.slot.major);
                table.hwMinor = tableSpec.hwMinor.value_or(spec.hwType);
                table.port = tableSpec.port.value_or(spec.slot.bus);
                table.addr = tableSpec.addr.value_or(spec.slot.module);
                table.values = tableSpec.defaults;
                table.sendOnChange = tableSpec.sendOnChange;
                board.tables.push_back(std::move(table));
            }
        }
        m_boards.emplace(spec.slot, std::move(board));
    }
    // Needs all boards and tables in place. A setting for an unknown board, table or channel
    // throws and so ends the construction.
    for (const auto& setting : scenario.processValues) {
        _board(setting.board).channel(setting.table, setting.channel) = setting.value;
    }
    for (const auto& answer : scenario.answers) {
        // Goes through setAnswer() to get its check for exactly one answer form; a later entry
        // with the same filters replaces an earlier one.
        setAnswer(answer);
    }
    for (const auto& fault : scenario.faults) {
        m_faults.add(fault);
    }
    m_debugScripts = scenario.debug;
    m_paused = scenario.pvPaused;
    // Schedules the first tick, one full period from now. The worker does not run yet and finds
    // the tick in the outbox when it starts.
    setPvPeriod(scenario.pvPeriod);

    TARVEL_LOG(debug, kLogTag,
               "MicroBlaze simulator with " << m_boards.size() << " boards, version \"" << m_version << "\"");
    // The callback takes the lock before it notifies. The worker holds the lock from reading the
    // clock until it waits, so a clock step cannot slip in between and be missed.
    m_clockSubscription = m_clock->subscribe([this] {
        std::lock_guard lock(m_mutex);
        m_wake.notify_all();
    });
    // Comes last because _run() uses nearly every member at once.
    m_worker = std::thread([this] { _run(); });
}

// Stops the worker after the command or batch it is busy with. Commands still queued are not
// served and messages still in the outbox are not delivered.
Engine::Impl::~Impl()
{
    {
        // Setting the flag under the lock keeps the worker from testing it, finding it false and
        // then sleeping through the notification.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_changed.notify_all();
    if (m_worker.joinable()) {
        m_worker.join();
    }
    // Until this call a clock step may still run the callback, which needs m_mutex and m_wake;
    // both still exist here.
    m_clock->unsubscribe(m_clockSubscription);
}

void Engine::Impl::setSink(IEngineSink* sink)
{
    std::unique_lock lock(m_mutex);
    // A sink may change the sink from within its own callback. Waiting there would block forever,
    // because the worker itself has to clear m_delivering. In that case the rest of the running
    // batch still goes to the old sink.
    if (std::this_thread::get_id() != m_worker.get_id()) {
        // For other threads, no call into the old sink is running once this returns, unless the
        // engine is stopping.
        m_changed.wait(lock, [this] { return !m_delivering || m_stopping; });
    }
    m_sink = sink;
}

// Returns without waiting for the command to be served; sync() or waitForCommand() do the waiting.
// A sink may call it during delivery, as the worker has released the lock then.
void Engine::Impl::submit(const PayloadBytes& command)
{
    {
        std::lock_guard lock(m_mutex);
        m_inputs.push_back(command);
    }
    m_wake.notify_all();
}

// Waits until the queue is empty, no delivery runs and nothing is due at the present clock time.
// Messages due later do not hold it up: an acknowledgement delayed by a fault may still be
// outstanding when this returns true. False means the timeout passed, which is counted in real
// time even with a stepped clock.
bool Engine::Impl::sync(std::chrono::milliseconds timeout)
{
    _checkNotWorker("sync");
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout,
                              [this] { return m_stopping || (m_inputs.empty() && !m_delivering && !_anythingDue()); });
}

std::vector<LoggedCommand> Engine::Impl::commandLog() const
{
    std::lock_guard lock(m_mutex);
    return {m_log.begin(), m_log.end()};
}

void Engine::Impl::clearCommandLog()
{
    std::lock_guard lock(m_mutex);
    m_log.clear();
    // Numbering starts again at 0, so an index remembered from before the clear no longer names
    // the same command.
    m_logBase = 0;
}

// Scans the log from fromIndex and then each command as it arrives. Every entry is tested once,
// because next is kept between rounds. A zero timeout still scans what is already logged.
std::optional<LoggedCommand> Engine::Impl::waitForCommand(const std::function<bool(const LoggedCommand&)>& match,
                                                          std::chrono::milliseconds timeout, std::size_t fromIndex)
{
    // Fixed once at the start, so commands that do not match cannot stretch the total wait.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(m_mutex);
    std::size_t next = fromIndex;
    while (true) {
        // Skips entries that have already been dropped: with m_logBase at 30, a start index of 10
        // begins at 30.
        for (next = std::max(next, m_logBase); next < m_logBase + m_log.size(); ++next) {
            // The predicate runs with the lock held, so it must not call back into the engine's
            // locking methods.
            if (match(m_log[next - m_logBase])) {
                return m_log[next - m_logBase];
            }
        }
        // Wakes for any command beyond those scanned, not just a matching one; the loop then tests
        // it. The entry was returned by copy above, as the log may drop it later.
        if (!m_logged.wait_until(lock, deadline, [&] { return next < m_logBase + m_log.size(); })) {
            return std::nullopt;
        }
    }
}

void Engine::Impl::addFault(const Fault& fault)
{
    std::lock_guard lock(m_mutex);
    m_faults.add(fault);
}

void Engine::Impl::clearFaults()
{
    std::lock_guard lock(m_mutex);
    m_faults.clear();
}

std::vector<Fault> Engine::Impl::faults() const
{
    std::lock_guard lock(m_mutex);
    return m_faults.list();
}

void Engine::Impl::setAnswer(const AnswerOverride& answer)
{
    // Zero forms would leave nothing to send and two would be ambiguous. The serving code relies
    // on this when it reads words after finding neither bytes nor payload.
    const int forms = (answer.words ? 1 : 0) + (answer.payload ? 1 : 0) + (answer.bytes ? 1 : 0);
    if (forms != 1) {
        TARVEL_THROW(tarvel::system::LogicError, "an answer override needs exactly one of words, payload and bytes");
    }
    std::lock_guard lock(m_mutex);
    for (auto& existing : m_answers) {
        if (sameFilters(existing, answer)) {
            // Overwrites in place, so the override keeps its rank in the first-match search of
            // _override().
            existing = answer;
            return;
        }
    }
    m_answers.push_back(answer);
}

void Engine::Impl::clearAnswers()
{
    std::lock_guard lock(m_mutex);
    m_answers.clear();
}

// Scripts are keyed by their exact text; setting one for a known text replaces its parts.
void Engine::Impl::setDebugScript(const DebugScript& script)
{
    std::lock_guard lock(m_mutex);
    for (auto& existing : m_debugScripts) {
        if (existing.text == script.text) {
            existing = script;
            return;
        }
    }
    m_debugScripts.push_back(script);
}

void Engine::Impl::setVersionText(const std::string& version)
{
    std::lock_guard lock(m_mutex);
    m_version = version;
}

// Separate from _hardwareState() because the worker needs the same bytes while it already holds
// the lock.
std::array<std::uint8_t, 46> Engine::Impl::hardwareState() const
{
    std::lock_guard lock(m_mutex);
    return _hardwareState();
}

std::array<std::uint8_t, 46> Engine::Impl::_hardwareState() const
{
    // Each fitted board takes two bytes, a presence mark and its type: type 5 gives 1, 5. Slots
    // without a board stay 0, 0.
    std::array<std::uint8_t, 46> state{};
    for (const auto& [slot, board] : m_boards) {
        const std::size_t offset = hwStateOffset(slot);
        state[offset] = 1;
        state[offset + 1] = static_cast<std::uint8_t>(board.hwType);
    }
    return state;
}

std::vector<std::uint8_t> Engine::Impl::eeprom(const BoardSlot& slot) const
{
    std::lock_guard lock(m_mutex);
    return _board(slot).eeprom;
}

void Engine::Impl::writeEeprom(const BoardSlot& slot, std::size_t offset, const std::vector<std::uint8_t>& bytes)
{
    std::lock_guard lock(m_mutex);
    Board& board = _board(slot);
    // Subtracting instead of adding avoids an overflow with a huge offset; the first test keeps
    // the subtraction from wrapping. In 512 bytes, offset 500 leaves room for 12.
    if (offset > board.eeprom.size() || bytes.size() > board.eeprom.size() - offset) {
        TARVEL_THROW(tarvel::system::LogicError, std::to_string(bytes.size()) + " bytes at " + std::to_string(offset) +
                                                     " do not fit into the " + std::to_string(board.eeprom.size()) +
                                                     "-byte EEPROM of " + toString(slot));
    }
    std::copy(bytes.begin(), bytes.end(), board.eeprom.begin() + static_cast<std::ptrdiff_t>(offset));
}

ChannelValue Engine::Impl::processValue(const BoardSlot& slot, const std::string& table, unsigned channel) const
{
    std::lock_guard lock(m_mutex);
    return _board(slot).channel(table, channel);
}

// Writes the value without marking the table as changed, so a sendOnChange table sends no record
// for it at once. The value appears in the table's next record.
void Engine::Impl::setProcessValue(const BoardSlot& slot, const std::string& table, unsigned channel,
                                   const ChannelValue& value)
{
    std::lock_guard lock(m_mutex);
    _board(slot).channel(table, channel) = value;
}

// Runs f under the lock, so it cannot overlap with a command or a tick that uses the same model.
// For the same reason f must not call the engine's locking methods.
void Engine::Impl::withModel(const BoardSlot& slot, const std::function<void(IBoardModel&)>& f)
{
    std::lock_guard lock(m_mutex);
    Board& board = _board(slot);
    if (!board.model) {
        TARVEL_THROW(tarvel::system::LogicError, toString(slot) + " has no model");
    }
    f(*board.model);
}

std::string Engine::Impl::debugConfig() const
{
    std::lock_guard lock(m_mutex);
    return m_debugConfig;
}

std::string Engine::Impl::clockText() const
{
    std::lock_guard lock(m_mutex);
    return m_clockText;
}

// Without a slot, all boards emit in slot order. The pause flag is not consulted, so records can
// be requested one at a time while the streams are paused.
void Engine::Impl::emitProcessValues(const std::optional<BoardSlot>& slot)
{
    {
        std::lock_guard lock(m_mutex);
        if (slot) {
            _emitBoard(_board(*slot));
        } else {
            for (auto& [at, board] : m_boards) {
                _emitBoard(board);
            }
        }
    }
    m_wake.notify_all();
}

void Engine::Impl::emitLogText(const std::string& text, const std::vector<std::size_t>& splitOffsets)
{
    std::string line = text;
    // Adds the line end only if it is missing, so a text that already has one is not given a
    // second. Split offsets count in the completed line.
    if (!line.ends_with("\r\n")) {
        line += "\r\n";
    }
    const std::vector<std::uint8_t> data(line.begin(), line.end());
    {
        std::lock_guard lock(m_mutex);
        FaultSubject subject;
        subject.dataType = kPvLogText;
        const Faults faults = m_faults.take(subject, {FaultScope::LogText});
        std::optional<unsigned> dataSizeField;
        // Only the size field in the message header is changed; the text itself is sent in full.
        if (const auto f = faults.find(FaultKind::LogTextOversize); f != faults.end()) {
            dataSizeField = f->second.value.value_or(kDefaultLogOversize);
        }
        _scheduleStatus(m_clock->now(), kPvLogText, data, splitOffsets, dataSizeField);
    }
    m_wake.notify_all();
}

void Engine::Impl::emitTransistorReports(const BoardSlot& slot, const TransistorReportSpec& spec)
{
    {
        std::lock_guard lock(m_mutex);
        _scheduleReports(_board(slot), spec, m_clock->now());
    }
    m_wake.notify_all();
}

void Engine::Impl::emitStatus(unsigned dataType, const std::vector<std::uint8_t>& data,
                              const std::vector<std::size_t>& splitOffsets)
{
    // The type has to fit a 16-bit field, so a larger one is refused before anything is scheduled.
    if (dataType > 0xffff) {
        TARVEL_THROW(tarvel::system::LogicError, "data type " + std::to_string(dataType) + " is not 16 bits");
    }
    {
        std::lock_guard lock(m_mutex);
        _scheduleStatus(m_clock->now(), dataType, data, splitOffsets);
    }
    m_wake.notify_all();
}

// Ticks keep running while paused and only their records are left out, so the rhythm is unchanged
// after resuming. The worker needs no wake-up, since it reads the flag at the next tick.
void Engine::Impl::pauseStreams(bool paused)
{
    std::lock_guard lock(m_mutex);
    m_paused = paused;
}

void Engine::Impl::setPvPeriod(std::chrono::milliseconds period)
{
    {
        std::lock_guard lock(m_mutex);
        // Removes the old tick first; otherwise it would go on rescheduling itself and a second
        // stream would run beside the new one.
        std::erase_if(m_outbox, [](const auto& item) { return item.second.kind == OutKind::Tick; });
        // A negative period counts as zero, which switches the stream off.
        m_period = std::max(period, std::chrono::milliseconds{0});
        if (m_period.count() > 0) {
            _scheduleTick(m_clock->now() + m_period);
        }
    }
    m_wake.notify_all();
}

// Holds the lock except while delivering and while waiting. Each round does one thing, a command
// or a batch, and then starts over, so a command submitted during a delivery is served before the
// next batch.
void Engine::Impl::_run()
{
    tarvel::system::this_thread::setThreadName("MbSimEngine");
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        if (!m_inputs.empty()) {
            const PayloadBytes command = m_inputs.front();
            m_inputs.pop_front();
            _serve(command);
            continue;
        }
        std::vector<Outgoing> due = _takeDue();
        if (!due.empty()) {
            // Both the pointer and the flag are set before the lock is released. setSink() on
            // another thread therefore either changes the sink before this batch or waits until it
            // is over.
            IEngineSink* sink = m_sink;
            m_delivering = true;
            lock.unlock();
            if (sink != nullptr) {
                _deliver(*sink, due);
            }
            lock.lock();
            m_delivering = false;
            m_changed.notify_all();
            continue;
        }
        // Nothing is queued or due here. Threads in sync() test their condition as soon as the
        // wait below releases the lock.
        m_changed.notify_all();
        std::optional<std::chrono::steady_clock::time_point> wakeAt;
        if (!m_outbox.empty()) {
            // The clock translates the earliest due time into real time. If it gives none, only a
            // notification wakes the worker, such as a step of the clock.
            wakeAt = m_clock->wakeAt(m_outbox.begin()->first.first);
        }
        if (wakeAt) {
            // An early or spurious wake-up does no harm, as the loop checks inputs and due times
            // afresh.
            m_wake.wait_until(lock, *wakeAt);
        } else {
            m_wake.wait(lock);
        }
    }
}

// Passes on the messages in due order. endOfBatch() follows once per batch, even if some of them
// failed.
void Engine::Impl::_deliver(IEngineSink& sink, const std::vector<Outgoing>& batch)
{
    // A failing sink loses that message, never the engine.
    for (const auto& out : batch) {
        try {
            if (out.kind == OutKind::Ack) {
                sink.deliverAck(out.bytes);
            } else {
                sink.deliverStatus(out.bytes);
            }
        } catch (const std::exception& e) {
            TARVEL_LOG(error, kLogTag, "Delivering a message failed: " << errorText(e));
        }
    }
    try {
        sink.endOfBatch();
    } catch (const std::exception& e) {
        TARVEL_LOG(error, kLogTag, "Ending a batch failed: " << errorText(e));
    }
}

// Serves one command with the lock held: copies it into a log entry, lets the channel and data
// type choose the handler, then emits changed tables and files the entry. Answers are only
// scheduled here; _run() delivers them afterwards.
void Engine::Impl::_serve(const PayloadBytes& command)
{
    const wire::MessageHeader header = wire::readHeader(command);
    const auto data = wire::dataOf(command);
    LoggedCommand entry;
    entry.index = m_logBase + m_log.size();
    entry.channel = header.channel;
    entry.msgCnt = header.msgCnt;
    entry.msgPart = header.part;
    entry.msgPartSum = header.partSum;
    entry.dataType = header.dataType;
    entry.dataSize = header.dataSize;
    entry.data.assign(data.begin(), data.end());
    // An oversized field is noted but not refused; serving goes on with the data that
    // wire::dataOf() returned.
    if (header.dataSize > wire::kDataLength) {
        addNote(entry, "dataSize " + std::to_string(header.dataSize) + " exceeds the " +
                           std::to_string(wire::kDataLength) + " data bytes");
    }
    try {
        if (header.channel == kChannelDebug) {
            _serveDebug(header, data, entry);
        } else if (header.channel == kChannelMachine || header.channel == kChannelTester) {
            if (header.dataType == 0) {
                _serveText(header, data, entry);
            } else {
                _serveBinary(header, data, entry);
            }
        } else {
            addNote(entry, "channel " + std::to_string(header.channel) + " is not served");
        }
    } catch (const std::exception& e) {
        // One bad command (or a model's failure) must not stop the engine.
        addNote(entry, "serving failed: " + errorText(e));
        TARVEL_LOG(error, kLogTag, "Serving command " << entry.msgCnt << " failed: " << errorText(e));
    }
    // Comes after the handler has scheduled its acknowledgement, so records with the same due time
    // follow it. It also runs after a failure, so values set before the exception are still
    // reported.
    _emitChanged();
    if (!entry.note.empty()) {
        TARVEL_LOG(debug, kLogTag, "Command " << entry.msgCnt << " on channel " << entry.channel << ": " << entry.note);
    }
    // Filed last, so waitForCommand() sees a complete entry with all its notes. The answer may not
    // have reached the sink at that moment.
    m_log.push_back(std::move(entry));
    if (m_log.size() > m_logLimit) {
        m_log.pop_front();
        ++m_logBase;
    }
    m_logged.notify_all();
}

// Picks the answer in a fixed order: override, malformed command, dispatch. It then applies the
// text faults and hands the result to _send().
void Engine::Impl::_serveText(const wire::MessageHeader& header, std::span<const std::uint8_t> data,
                              LoggedCommand& entry)
{
    const wire::CommandText parsed = wire::parseCommandText(data);
    entry.text = parsed.text;
    entry.number = parsed.number;
    entry.args = parsed.args;

    FaultSubject subject;
    subject.dataType = 0;
    subject.text = true;
    subject.command = parsed.number;
    PendingReports pending;
    Answer answer;
    // An override replaces the serving altogether: no handler runs and no board or stored text
    // changes.
    if (const AnswerOverride* fixed = _override(subject)) {
        if (fixed->bytes) {
            answer.data = *fixed->bytes;
        } else {
            // Words are put behind "OK", so {"1", "2"} becomes "OK 1 2", while a payload stands as
            // given. Both get a checksum in _composeText().
            answer.payload =
                fixed->payload ? *fixed->payload : "OK" + (fixed->words->empty() ? "" : " " + join(*fixed->words));
        }
    } else if (!parsed.number) {
        addNote(entry, parsed.lineEnd ? "not of the form \"#<number> ...\"" : "no \"\\r\\n\" at the end");
        // No number could be read, so unlike the refusal below this answer cannot name one.
        answer.payload = "ERR";
    } else if (auto words = _dispatchText(*parsed.number, parsed.args, entry, pending)) {
        answer.payload = "OK" + (words->empty() ? "" : " " + join(*words));
    } else {
        answer.payload = "ERR " + std::to_string(*parsed.number);
    }
    const Faults faults = m_faults.take(subject, {FaultScope::AnyAnswer, FaultScope::TextAnswer});
    // Fixed bytes skip this step and with it the text faults; the faults in _send(), such as a
    // delay or a split, still apply.
    if (answer.payload) {
        const std::string text = _composeText(*answer.payload, faults);
        answer.data.assign(text.begin(), text.end());
    }
    _send(header, 0, std::move(answer.data), faults, pending);
}

void Engine::Impl::_serveBinary(const wire::MessageHeader& header, std::span<const std::uint8_t> data,
                                LoggedCommand& entry)
{
    const unsigned type = header.dataType;
    // These three types start with a command header that names the board type and the modules. The
    // hardware state query has none.
    const bool hasHeader = type == kTypeEepromRead || type == kTypeEepromWrite || type == kTypeHwAccess;
    FaultSubject subject;
    subject.dataType = type;
    if (hasHeader) {
        subject.header = wire::readCommandHeader(data);
        entry.header = subject.header;
        // A command too short for its header is logged without header and body and gets a
        // zero-padded answer below.
        if (subject.header) {
            entry.body.assign(data.begin() + wire::kCommandHeaderLength, data.end());
        }
        if ((type == kTypeEepromRead || type == kTypeEepromWrite) && data.size() >= wire::kEepromCommandLength) {
            entry.eepromAddress = bytes::u32(data, wire::kEepromAddressOffset);
            entry.eepromLength = bytes::u32(data, wire::kEepromLengthOffset);
        }
    }

    // The scopes decide which faults can hit this answer. An EEPROM read gets the widest set, an
    // EEPROM write shares that of hardware access.
    std::vector<FaultScope> scopes = {FaultScope::AnyAnswer, FaultScope::BinaryAnswer};
    if (type == kTypeEepromRead) {
        scopes = {FaultScope::AnyAnswer, FaultScope::BinaryAnswer, FaultScope::HwAccessAnswer,
                  FaultScope::EepromReadAnswer};
    } else if (hasHeader) {
        scopes = {FaultScope::AnyAnswer, FaultScope::BinaryAnswer, FaultScope::HwAccessAnswer};
    } else if (type == kTypeHwState) {
        scopes = {FaultScope::AnyAnswer, FaultScope::BinaryAnswer, FaultScope::HwStateAnswer};
    }
    // Taken once and before serving, because _eepromRead() needs the faults to shape its answer
    // and _send() uses the same set.
    const Faults faults = m_faults.take(subject, scopes);

    PendingReports pending;
    std::vector<std::uint8_t> answer;
    if (const AnswerOverride* fixed = _override(subject)) {
        if (fixed->bytes) {
            answer = *fixed->bytes;
        } else {
            // The text form gets its checksum and line end but no text faults, hence the empty
            // set.
            const std::string text = _composeText(
                fixed->payload ? *fixed->payload : "OK" + (fixed->words->empty() ? "" : " " + join(*fixed->words)), {});
            answer.assign(text.begin(), text.end());
        }
    } else if (hasHeader && !subject.header) {
        addNote(entry, "a command of data type " + std::to_string(type) + " has a 37-byte header, this one " +
                           std::to_string(data.size()) + " bytes");
        // Sends back what arrived, filled with zeros to the length the type's answer normally
        // begins with, and serves nothing.
        answer.assign(data.begin(), data.end());
        answer.resize(type == kTypeHwAccess ? wire::kCommandHeaderLength : wire::kEepromCommandLength, 0);
    } else if (type == kTypeEepromRead) {
        answer = _eepromRead(data, *subject.header, faults, entry);
    } else if (type == kTypeEepromWrite) {
        answer = _eepromWrite(data, *subject.header, entry);
    } else if (type == kTypeHwAccess) {
        answer = _hwAccess(data, *subject.header, entry, pending);
    } else if (type == kTypeHwState) {
        const auto state = _hardwareState();
        answer.assign(state.begin(), state.end());
        // An empty answer wins over a shortened one if both faults are present.
        if (faults.contains(FaultKind::HwStateFailure)) {
            answer.clear();
        } else if (const auto f = faults.find(FaultKind::HwStateShort); f != faults.end()) {
            // The minimum prevents lengthening: the default cuts 46 bytes to 20, and a value of 60
            // leaves all 46.
            answer.resize(std::min<std::size_t>(f->second.value.value_or(kDefaultHwStateShort), answer.size()));
        }
    } else {
        addNote(entry, "data type " + std::to_string(type) + " is not served");
        // A type that is not served still gets an acknowledgement: the start of the command with
        // all 16 result bytes cleared.
        answer.assign(data.begin(), data.begin() + std::min(data.size(), wire::kCommandHeaderLength));
        answer.resize(wire::kCommandHeaderLength, 0);
        std::fill_n(answer.begin() + wire::kResultOffset, 16, 0);
    }

    if (hasHeader && subject.header && !answer.empty()) {
        // Runs after the command was carried out. An EEPROM write has changed the memory and only
        // the answer reports 0. The size test leaves alone answers too short to hold the results,
        // as fixed bytes may be.
        if (const auto f = faults.find(FaultKind::ResultBitZero); f != faults.end() && answer.size() >= 34) {
            for (const auto& module : subject.header->destinations()) {
                // A fault without a board filter clears the result of every addressed module.
                if (!f->second.board || moduleMatches(*f->second.board, *subject.header, module)) {
                    answer[wire::kResultOffset + wire::matrixIndex(module)] = 0;
                }
            }
        }
    }
    _send(header, type, std::move(answer), faults, pending);
}

// Debug commands take neither faults nor overrides. Their text must equal a script's text once one
// line end is removed; without a script no answer is sent, just a note.
void Engine::Impl::_serveDebug(const wire::MessageHeader& header, std::span<const std::uint8_t> data,
                               LoggedCommand& entry)
{
    std::string text(data.begin(), data.end());
    if (text.ends_with("\r\n")) {
        text.resize(text.size() - 2);
    }
    entry.text = text;
    const auto script = std::find_if(m_debugScripts.begin(), m_debugScripts.end(),
                                     [&](const DebugScript& s) { return s.text == text; });
    if (script == m_debugScripts.end()) {
        addNote(entry, "no debug script for \"" + text + "\"");
        return;
    }
    std::vector<std::uint8_t> answer;
    std::vector<std::size_t> cuts;
    for (const auto& part : script->parts) {
        answer.insert(answer.end(), part.begin(), part.end());
        // Marks the running end of each part, so the answer is split where the script's parts
        // meet: parts of 10 and 5 bytes give cuts at 10 and 15.
        cuts.push_back(answer.size());
    }
    const TimePoint now = m_clock->now();
    for (const auto& part : wire::frame(header.channel, header.msgCnt, 0, answer, cuts)) {
        _schedule(now, {OutKind::Ack, part});
    }
}

// Tries the engine's own commands first and then the boards in slot order. Returns the answer
// words, or nothing for a refused or unknown command, which _serveText() answers with "ERR" and
// the number.
std::optional<std::vector<std::string>> Engine::Impl::_dispatchText(unsigned number,
                                                                    const std::vector<std::string>& args,
                                                                    LoggedCommand& entry, PendingReports& pending)
{
    // These numbers take precedence: a board listing one of them in its text commands is never
    // asked for it.
    switch (number) {
    case kCmdGetVersion:
        return std::vector<std::string>{m_version};
    case kCmdDbgSetCfg:
        m_debugConfig = join(args);
        return std::vector<std::string>{};
    case kCmdSysClkSet:
        m_clockText = join(args);
        return std::vector<std::string>{};
    default:
        break;
    }
    // Only tells the two closing notes apart: a number no board has, or one whose boards did not
    // accept it.
    bool known = false;
    for (auto& [slot, board] : m_boards) {
        for (const auto& command : board.textCommands) {
            if (command.number != number) {
                continue;
            }
            known = true;
            // Number of leading arguments that form the address and are not passed to the handler.
            std::size_t skip = 0;
            if (command.address == TextAddress::Bus) {
                skip = 1;
            } else if (command.address == TextAddress::Module) {
                skip = 2;
            }
            // With a module address, the arguments "1 3 x" fit only bus 1, module 3, and the
            // handler gets "x". The count is tested first, since the later conditions read args[0]
            // and args[1].
            if (args.size() < skip || (skip >= 1 && wire::decimal(args[0]) != slot.bus) ||
                (skip == 2 && wire::decimal(args[1]) != slot.module)) {
                continue;
            }
            const std::vector<std::string> rest(args.begin() + static_cast<std::ptrdiff_t>(skip), args.end());
            Context context(board, pending);
            std::optional<std::vector<std::string>> words;
            // An exception leaves words empty and so counts as a refusal by this board.
            try {
                words = command.handler(rest, context);
            } catch (const std::exception& e) {
                addNote(entry, toString(slot) + " failed: " + errorText(e));
                TARVEL_LOG(error, kLogTag,
                           "Command " << number << " of " << toString(slot) << " failed: " << errorText(e));
            }
            // For an addressed command the first board that fits has the last word, even if it
            // refuses. For one without an address, a refusal passes it on to the next board that
            // knows the number.
            if (words || command.address != TextAddress::None) {
                if (!words) {
                    addNote(entry, toString(slot) + " refused command " + std::to_string(number));
                }
                return words;
            }
        }
    }
    addNote(entry, known ? "no board answers command " + std::to_string(number) + " with these arguments"
                         : "unknown command " + std::to_string(number));
    return std::nullopt;
}

// Joins the major number from the header with bus and module from the address. The board found
// must also have the type the header names; another type is treated like an empty slot.
Board* Engine::Impl::_boardAt(const CommandHeader& header, const ModuleAddress& module, LoggedCommand& entry)
{
    const BoardSlot slot{header.hwMajor, module.bus, module.module};
    const auto found = m_boards.find(slot);
    if (found == m_boards.end()) {
        addNote(entry, "no board at " + toString(slot));
        return nullptr;
    }
    if (found->second.hwType != header.hwMinor) {
        addNote(entry, toString(slot) + " is of type " + std::to_string(found->second.hwType) + ", not " +
                           std::to_string(header.hwMinor));
        return nullptr;
    }
    return &found->second;
}

Board* Engine::Impl::_eepromBoard(const char* what, const CommandHeader& header, const ModuleAddress& module,
                                  std::uint64_t address, std::uint64_t length, LoggedCommand& entry)
{
    Board* board = _boardAt(header, module, entry);
    // Both numbers start as 32-bit fields and are added in 64 bits, so the sum cannot wrap. A
    // range may end exactly at the last byte: 500 + 12 fits into 512, 500 + 13 does not.
    if (board != nullptr && address + length > board->eeprom.size()) {
        addNote(entry, std::string("a ") + what + " of " + std::to_string(length) + " bytes at " +
                           std::to_string(address) + " leaves the " + std::to_string(board->eeprom.size()) +
                           "-byte EEPROM of " + toString(board->slot));
        return nullptr;
    }
    return board;
}

// The answer is the 45-byte echo followed by the bytes read. On failure just the echo remains,
// with no result set and a length of 0.
std::vector<std::uint8_t> Engine::Impl::_eepromRead(std::span<const std::uint8_t> data, const CommandHeader& header,
                                                    const Faults& faults, LoggedCommand& entry)
{
    std::vector<std::uint8_t> echo = eepromEcho(data);
    std::vector<std::uint8_t> content;
    if (data.size() < wire::kEepromCommandLength) {
        addNote(entry, "an EEPROM command has 45 bytes, this one " + std::to_string(data.size()));
    } else {
        const std::uint64_t address = bytes::u32(data, wire::kEepromAddressOffset);
        const std::uint64_t length = bytes::u32(data, wire::kEepromLengthOffset);
        const auto modules = header.destinations();
        if (modules.empty()) {
            addNote(entry, "no module addressed");
        }
        // Tries the modules in order until one can be read; those that fail leave a note.
        for (const auto& module : modules) {
            Board* board = _eepromBoard("read", header, module, address, length, entry);
            if (board == nullptr) {
                continue;
            }
            const auto first = board->eeprom.begin() + static_cast<std::ptrdiff_t>(address);
            content.assign(first, first + static_cast<std::ptrdiff_t>(length));
            echo[wire::kResultOffset + wire::matrixIndex(module)] = 1;
            // One image per answer: further addressed modules stay unread.
            break;
        }
    }
    // Replaces the requested length with the number of bytes read. It is written before the fault
    // below, so a shortened answer announces more than it carries: 16 in the field with 15 bytes
    // behind it by default.
    bytes::putU32(echo, wire::kEepromLengthOffset, static_cast<std::uint32_t>(content.size()));
    if (const auto f = faults.find(FaultKind::EepromShortReply); f != faults.end()) {
        // Taking the minimum keeps the subtraction from going below zero when the fault removes
        // more than there is.
        content.resize(content.size() - std::min<std::size_t>(f->second.value.value_or(1), content.size()));
    }
    echo.insert(echo.end(), content.begin(), content.end());
    return echo;
}

// Writes the same bytes to every addressed module, each with its own result, so one answer can
// show both successes and failures. The answer is the 45-byte echo without the written data.
std::vector<std::uint8_t> Engine::Impl::_eepromWrite(std::span<const std::uint8_t> data, const CommandHeader& header,
                                                     LoggedCommand& entry)
{
    std::vector<std::uint8_t> echo = eepromEcho(data);
    if (data.size() < wire::kEepromCommandLength) {
        addNote(entry, "an EEPROM command has 45 bytes, this one " + std::to_string(data.size()));
        return echo;
    }
    const std::uint64_t address = bytes::u32(data, wire::kEepromAddressOffset);
    const std::uint64_t length = bytes::u32(data, wire::kEepromLengthOffset);
    const std::size_t carried = data.size() - wire::kEepromCommandLength;
    // Tested before any board is touched, as the copy below would otherwise read beyond the
    // command. Surplus bytes after the stated length are ignored.
    if (length > carried) {
        addNote(entry, "a write of " + std::to_string(length) + " bytes carries " + std::to_string(carried));
        return echo;
    }
    const auto modules = header.destinations();
    if (modules.empty()) {
        addNote(entry, "no module addressed");
    }
    for (const auto& module : modules) {
        Board* board = _eepromBoard("write", header, module, address, length, entry);
        if (board == nullptr) {
            continue;
        }
        const auto from = data.begin() + static_cast<std::ptrdiff_t>(wire::kEepromCommandLength);
        std::copy(from, from + static_cast<std::ptrdiff_t>(length),
                  board->eeprom.begin() + static_cast<std::ptrdiff_t>(address));
        echo[wire::kResultOffset + wire::matrixIndex(module)] = 1;
    }
    return echo;
}

// Hands the whole command, header included, to the model of each addressed board. _serveBinary()
// calls it only when a header could be read, so the copy of the header length stays within the
// data.
std::vector<std::uint8_t> Engine::Impl::_hwAccess(std::span<const std::uint8_t> data, const CommandHeader& header,
                                                  LoggedCommand& entry, PendingReports& pending)
{
    std::vector<std::uint8_t> echo(data.begin(), data.begin() + wire::kCommandHeaderLength);
    std::fill_n(echo.begin() + wire::kResultOffset, 16, 0);
    const std::size_t body = data.size() - wire::kCommandHeaderLength;
    const bool lengthOk = header.length == body;
    if (!lengthOk) {
        addNote(entry,
                "length field " + std::to_string(header.length) + " but a body of " + std::to_string(body) + " bytes");
    }
    const auto modules = header.destinations();
    if (modules.empty()) {
        addNote(entry, "no module addressed");
    }
    for (const auto& module : modules) {
        Board* board = _boardAt(header, module, entry);
        // The lookup runs even with a wrong length, so missing or mismatched boards are noted too,
        // but no model is called then.
        if (board == nullptr || !lengthOk) {
            continue;
        }
        if (!board->model) {
            addNote(entry, toString(board->slot) + " has no model");
            continue;
        }
        if (board->hwAccessSize != data.size()) {
            addNote(entry, toString(board->slot) + " takes " + std::to_string(board->hwAccessSize) +
                               "-byte commands, not " + std::to_string(data.size()));
            continue;
        }
        Context context(*board, pending);
        // Stays false if the model throws, so an exception and a refusal both give a result of 0.
        bool done = false;
        try {
            done = board->model->hwAccess(data, context);
        } catch (const std::exception& e) {
            addNote(entry, toString(board->slot) + " failed: " + errorText(e));
            TARVEL_LOG(error, kLogTag, "Hardware access of " << toString(board->slot) << " failed: " << errorText(e));
        }
        if (!done) {
            addNote(entry, toString(board->slot) + " did not carry it out");
        }
        echo[wire::kResultOffset + wire::matrixIndex(module)] = done ? 1 : 0;
    }
    return echo;
}

const AnswerOverride* Engine::Impl::_override(const FaultSubject& subject) const
{
    // Unset filters match anything, and the first override that passes all its filters is used. A
    // command number can match text commands only.
    for (const auto& answer : m_answers) {
        if (answer.command && (!subject.text || subject.command != answer.command)) {
            continue;
        }
        if (answer.dataType && *answer.dataType != subject.dataType) {
            continue;
        }
        if (answer.board && !boardMatches(*answer.board, subject)) {
            continue;
        }
        return &answer;
    }
    return nullptr;
}

// Builds the text as sent: payload, blank, checksum, line end. The order matters, since changed
// and added words are covered by the checksum, while EmptyText and MissingChecksum end the work
// early.
std::string Engine::Impl::_composeText(const std::string& payload, const Faults& faults)
{
    std::string text = payload;
    if (const auto f = faults.find(FaultKind::NotOk); f != faults.end()) {
        const std::string first = f->second.words.empty() ? "NOK" : f->second.words.front();
        // Swaps just the first word: "OK 1 2" becomes "NOK 1 2". Without a blank, find() returns
        // npos, and the minimum turns that into an empty rest, so "OK" becomes "NOK".
        text = first + text.substr(std::min(text.find(' '), text.size()));
    }
    if (const auto f = faults.find(FaultKind::ExtraWords); f != faults.end()) {
        for (const auto& word : f->second.words) {
            text += " " + word;
        }
    }
    if (faults.contains(FaultKind::EmptyText)) {
        // Sends no characters at all, not even the line end.
        return {};
    }
    if (faults.contains(FaultKind::MissingChecksum)) {
        return text + "\r\n";
    }
    // Normally the blank before the checksum is part of the sum, so "OK 5" is summed as "OK 5 ".
    // The fault leaves it out of the sum, but the text sent still contains it.
    unsigned crc = wire::checksum(faults.contains(FaultKind::ChecksumWithoutBlank) ? text : text + " ");
    if (faults.contains(FaultKind::BadChecksum)) {
        // Flipping one bit makes sure that the value differs from the right one.
        crc ^= 1;
    }
    const std::string prefix = faults.contains(FaultKind::ChecksumHexPrefix) ? "0x" : "";
    return text + " " + prefix + wire::hex(crc) + "\r\n";
}

// Applies the faults that concern the message and not its content, frames the data and schedules
// it. The transistor reports collected while serving follow.
void Engine::Impl::_send(const wire::MessageHeader& command, unsigned ackType, std::vector<std::uint8_t> data,
                         const Faults& faults, PendingReports& pending)
{
    const TimePoint now = m_clock->now();
    std::optional<TimePoint> ackDue;
    if (!faults.contains(FaultKind::NoAck)) {
        if (faults.contains(FaultKind::BinaryNoData)) {
            data.clear();
        }
        unsigned msgCnt = command.msgCnt;
        if (const auto f = faults.find(FaultKind::WrongMsgCnt); f != faults.end()) {
            // Without a value the counter is one too high; the mask wraps it like a real one.
            msgCnt = f->second.value.value_or(command.msgCnt + 1) & wire::kMsgCntMask;
        }
        TimePoint due = now;
        if (const auto f = faults.find(FaultKind::DelayAck); f != faults.end()) {
            due += f->second.delay;
        }
        std::vector<std::size_t> cuts;
        if (const auto f = faults.find(FaultKind::SplitParts); f != faults.end()) {
            cuts = f->second.offsets;
        }
        // All parts share one due time; the sequence number keeps them in order.
        for (const auto& part : wire::frame(command.channel, msgCnt, ackType, data, cuts)) {
            _schedule(due, {OutKind::Ack, part});
        }
        ackDue = due;
    }
    // Reports count from the time the acknowledgement is due: 50 ms of delay by a fault and 20 ms
    // in the spec give 70 ms. Without an acknowledgement they are still sent, counted from now.
    for (auto& [board, spec] : pending) {
        _scheduleReports(*board, spec, ackDue.value_or(now));
    }
}

// Sends one status message per listed transistor. Faults are looked up for each one separately, so
// a single transistor can be missing or late while the others report normally.
void Engine::Impl::_scheduleReports(Board& board, const TransistorReportSpec& spec, TimePoint base)
{
    for (const unsigned transistor : spec.transistors) {
        FaultSubject subject;
        subject.dataType = kPvStatus;
        subject.slot = board.slot;
        subject.hwType = board.hwType;
        subject.transistor = transistor;
        const Faults faults = m_faults.take(subject, {FaultScope::TransistorReport});
        if (faults.contains(FaultKind::TransistorMissing)) {
            continue;
        }
        // A copy, so that a fault on this transistor does not carry over to the next.
        TransistorReportSpec report = spec;
        if (faults.contains(FaultKind::TransistorOkContinues)) {
            report.results = 1;
        }
        if (faults.contains(FaultKind::TransistorRunning)) {
            report.currState = 1;
        }
        // The delay is not added up along the list: without faults all reports are due together
        // and go out in list order.
        TimePoint due = base + spec.delay;
        if (const auto f = faults.find(FaultKind::TransistorLate); f != faults.end()) {
            due += f->second.delay;
        }
        _scheduleStatus(due, kPvStatus,
                        wire::transistorReport(board.slot.major, board.hwType, board.slot.bus, board.slot.module,
                                               transistor, report));
    }
}

// Frames one message for the tester channel under the next status counter. All its parts carry the
// same counter and due time.
void Engine::Impl::_scheduleStatus(TimePoint due, unsigned dataType, const std::vector<std::uint8_t>& data,
                                   const std::vector<std::size_t>& cuts, std::optional<unsigned> dataSizeField)
{
    auto parts = wire::frame(kChannelTester, m_statusCnt, dataType, data, cuts);
    m_statusCnt = (m_statusCnt + 1) & wire::kMsgCntMask;
    if (dataSizeField) {
        bytes::needs({parts.front().data(), parts.front().size()}, 7, 2);
        // Overwrites the size field in the first part, low byte first: 1016 is 0x03f8 and gives
        // f8, 03.
        parts.front()[7] = static_cast<std::uint8_t>(*dataSizeField & 0xff);
        parts.front()[8] = static_cast<std::uint8_t>((*dataSizeField >> 8) & 0xff);
    }
    for (const auto& part : parts) {
        _schedule(due, {OutKind::Status, part});
    }
}

// Does not wake the worker. Public methods that schedule something notify m_wake afterwards; on
// the worker itself the loop looks at the outbox anyway.
void Engine::Impl::_schedule(TimePoint due, Outgoing outgoing)
{
    m_outbox.emplace(std::make_pair(due, m_sequence++), std::move(outgoing));
}

void Engine::Impl::_emitBoard(Board& board)
{
    const TimePoint now = m_clock->now();
    if (board.model) {
        PendingReports pending;
        Context context(board, pending);
        // Gives the model a chance to update its values just before they are sent. If it throws,
        // the records go out with the values as they stand.
        try {
            board.model->beforeRecords(now, context);
        } catch (const std::exception& e) {
            TARVEL_LOG(error, kLogTag, "Process values of " << toString(board.slot) << " failed: " << errorText(e));
        }
        // Scheduled before the records, so a report without delay goes out ahead of them.
        for (auto& [reporting, spec] : pending) {
            _scheduleReports(*reporting, spec, now);
        }
    }
    // These records carry every change, the plant's of just now included.
    for (Table& table : board.tables) {
        _emitTable(board, table, now);
        table.changed = false;
    }
}

// Looks at all boards, since a served command may have changed several. While paused the marks are
// cleared without a record, so these changes are not sent later on their own.
void Engine::Impl::_emitChanged()
{
    const TimePoint now = m_clock->now();
    for (auto& [slot, board] : m_boards) {
        for (Table& table : board.tables) {
            if (table.changed && !m_paused) {
                _emitTable(board, table, now);
            }
            table.changed = false;
        }
    }
}

// Builds one record from the table's current values and schedules it for now. Faults change copies
// only, so the next record is normal again unless another fault applies.
void Engine::Impl::_emitTable(const Board& board, const Table& table, TimePoint now)
{
    const auto sinceStart = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_start).count();
    FaultSubject subject;
    subject.dataType = table.dataType;
    subject.slot = board.slot;
    subject.hwType = board.hwType;
    subject.table = table.name;
    const Faults faults = m_faults.take(subject, {FaultScope::ProcessValue});

    std::vector<ChannelValue> values = table.values;
    wire::MeasRecordFields fields;
    fields.dataType = table.dataType;
    fields.hwMajor = table.hwMajor;
    fields.hwMinor = table.hwMinor;
    fields.port = table.port;
    fields.addr = table.addr;
    fields.maxChNum = static_cast<unsigned>(values.size());
    // Milliseconds since the engine started. The field has 32 bits and starts again at 0 after
    // about 49.7 days.
    fields.timestamp = static_cast<std::uint32_t>(sinceStart);
    fields.tickCnt = m_tickCnt++;
    unsigned messageType = table.dataType;
    if (const auto f = faults.find(FaultKind::PvInvalidChannel); f != faults.end()) {
        const unsigned channel = f->second.value.value_or(0);
        // A channel the table does not have leaves the record unchanged.
        if (channel < values.size()) {
            values[channel].valid = false;
        }
    }
    if (const auto f = faults.find(FaultKind::PvSmallMaxChNum); f != faults.end()) {
        // By default one less than the real count, so 8 channels are announced as 7. The list of
        // values handed on stays complete.
        fields.maxChNum = f->second.value.value_or(values.empty() ? 0 : static_cast<unsigned>(values.size() - 1));
    }
    if (const auto f = faults.find(FaultKind::PvUnknownKey); f != faults.end()) {
        fields.hwMinor = f->second.value.value_or(kDefaultUnknownMinor);
    }
    if (const auto f = faults.find(FaultKind::PvDataType); f != faults.end()) {
        messageType = f->second.value.value_or(kDefaultPvDataType);
    }
    _scheduleStatus(now, messageType, wire::measRecord(fields, values));
}

// At most one tick is in the outbox at a time: setPvPeriod() removes the old one, and _takeDue()
// takes one out before it adds the next.
void Engine::Impl::_scheduleTick(TimePoint due)
{
    _schedule(due, {OutKind::Tick, {}});
}

std::vector<Outgoing> Engine::Impl::_takeDue()
{
    std::vector<Outgoing> due;
    const TimePoint now = m_clock->now();
    // Looks at the front again each time, because a tick adds records to the outbox. With a clock
    // that stands still they are due at once and join this batch; otherwise the worker's next
    // round takes them.
    while (!m_outbox.empty() && m_outbox.begin()->first.first <= now) {
        // Taken out before the boards emit, so the loop holds no iterator into the map while new
        // messages are added.
        auto node = m_outbox.extract(m_outbox.begin());
        if (node.mapped().kind != OutKind::Tick) {
            due.push_back(std::move(node.mapped()));
            continue;
        }
        // A step over several periods emits once per period, as a running
        // stream would have.
        if (!m_paused) {
            for (auto& [slot, board] : m_boards) {
                _emitBoard(board);
            }
        }
        if (m_period.count() > 0) {
            // Counts from the tick's own due time and not from now, so the stream does not drift.
            // With a period of 100 ms, a step from 0 to 350 ms runs the ticks of 100, 200 and 300,
            // and the next is due at 400. Their records all carry the time of the step.
            _scheduleTick(node.key().first + m_period);
        }
    }
    return due;
}

// Counts ticks as well, so sync() does not return true while a due tick has yet to emit its
// records.
bool Engine::Impl::_anythingDue() const
{
    return !m_outbox.empty() && m_outbox.begin()->first.first <= m_clock->now();
}

// For calls from the program, where an unknown slot is an error and throws. Commands from the link
// use _boardAt(), which leaves a note instead.
Board& Engine::Impl::_board(const BoardSlot& slot)
{
    const auto found = m_boards.find(slot);
    if (found == m_boards.end()) {
        TARVEL_THROW(tarvel::system::LogicError, "no board at " + toString(slot));
    }
    return found->second;
}

const Board& Engine::Impl::_board(const BoardSlot& slot) const
{
    const auto found = m_boards.find(slot);
    if (found == m_boards.end()) {
        TARVEL_THROW(tarvel::system::LogicError, "no board at " + toString(slot));
    }
    return found->second;
}

// A sink callback runs on the worker. Waiting there for the worker to become idle could not
// succeed, so the call is refused at once.
void Engine::Impl::_checkNotWorker(const char* what) const
{
    if (std::this_thread::get_id() == m_worker.get_id()) {
        TARVEL_THROW(tarvel::system::LogicError, std::string(what) + " cannot wait on the engine's own thread");
    }
}

// Engine: the facade forwards to its implementation.

Engine::Engine(EngineOptions options) : m_impl(std::make_unique<Impl>(std::move(options))) {}
// Defined here, where Impl is complete, because destroying the unique_ptr needs its full type.
Engine::~Engine() = default;
void Engine::setSink(IEngineSink* sink)
{
    m_impl->setSink(sink);
}
void Engine::submit(const PayloadBytes& command)
{
    m_impl->submit(command);
}
bool Engine::sync(std::chrono::milliseconds timeout)
{
    return m_impl->sync(timeout);
}
std::vector<LoggedCommand> Engine::commandLog() const
{
    return m_impl->commandLog();
}
void Engine::clearCommandLog()
{
    m_impl->clearCommandLog();
}
std::optional<LoggedCommand> Engine::waitForCommand(const std::function<bool(const LoggedCommand&)>& match,
                                                    std::chrono::milliseconds timeout, std::size_t fromIndex)
{
    return m_impl->waitForCommand(match, timeout, fromIndex);
}
void Engine::addFault(const Fault& fault)
{
    m_impl->addFault(fault);
}
void Engine::clearFaults()
{
    m_impl->clearFaults();
}
std::vector<Fault> Engine::faults() const
{
    return m_impl->faults();
}
void Engine::setAnswer(const AnswerOverride& answer)
{
    m_impl->setAnswer(answer);
}
void Engine::clearAnswers()
{
    m_impl->clearAnswers();
}
void Engine::setDebugScript(const DebugScript& script)
{
    m_impl->setDebugScript(script);
}
void Engine::setVersionText(const std::string& version)
{
    m_impl->setVersionText(version);
}
std::array<std::uint8_t, 46> Engine::hardwareState() const
{
    return m_impl->hardwareState();
}
std::vector<std::uint8_t> Engine::eeprom(const BoardSlot& slot) const
{
    return m_impl->eeprom(slot);
}
void Engine::writeEeprom(const BoardSlot& slot, std::size_t offset, const std::vector<std::uint8_t>& bytes)
{
    m_impl->writeEeprom(slot, offset, bytes);
}
ChannelValue Engine::processValue(const BoardSlot& slot, const std::string& table, unsigned channel) const
{
    return m_impl->processValue(slot, table, channel);
}
void Engine::setProcessValue(const BoardSlot& slot, const std::string& table, unsigned channel,
                             const ChannelValue& value)
{
    m_impl->setProcessValue(slot, table, channel, value);
}
std::string Engine::debugConfig() const
{
    return m_impl->debugConfig();
}
std::string Engine::clockText() const
{
    return m_impl->clockText();
}
// An empty slot stands for all boards.
void Engine::emitProcessValues()
{
    m_impl->emitProcessValues(std::nullopt);
}
void Engine::emitProcessValues(const BoardSlot& slot)
{
    m_impl->emitProcessValues(slot);
}
void Engine::emitLogText(const std::string& text, const std::vector<std::size_t>& splitOffsets)
{
    m_impl->emitLogText(text, splitOffsets);
}
void Engine::emitTransistorReports(const BoardSlot& slot, const TransistorReportSpec& spec)
{
    m_impl->emitTransistorReports(slot, spec);
}
void Engine::emitStatus(unsigned dataType, const std::vector<std::uint8_t>& data,
                        const std::vector<std::size_t>& splitOffsets)
{
    m_impl->emitStatus(dataType, data, splitOffsets);
}
void Engine::pauseStreams()
{
    m_impl->pauseStreams(true);
}
void Engine::resumeStreams()
{
    m_impl->pauseStreams(false);
}
void Engine::setPvPeriod(std::chrono::milliseconds period)
{
    m_impl->setPvPeriod(period);
}
// The lock is held while f runs, so f should be short and must not use the engine itself.
void Engine::_withModel(const BoardSlot& slot, const std::function<void(IBoardModel&)>& f)
{
    m_impl->withModel(slot, f);
}

// Throws in every case and does not return to its caller.
void Engine::_throwOtherModel(const BoardSlot& slot)
{
    TARVEL_THROW(tarvel::system::LogicError, "the model of " + toString(slot) + " is of another kind");
}

} // namespace kxmbsim

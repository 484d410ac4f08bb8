#include "kxmbsim/RingSide.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include <sys/inotify.h>
#include <unistd.h>

#include "MbSimLog.h"
#include "StrictJson.h"
#include "Wire.h"
#include "kxmbsim/MicroBlazeRings.h"
#include "tarvel/system/Exception.h"
#include "tarvel/system/Thread.h"

namespace kxmbsim {

using kxsharedmemory::PayloadBytes;
using Clock = std::chrono::steady_clock;

namespace {

// Polls while no rings are attached are this many poll intervals apart.
constexpr int kDetachedPollFactor = 10;

} // namespace

const std::vector<RingFaultKindInfo>& ringFaultKinds()
{
    static const std::vector<RingFaultKindInfo> kinds = {
        {RingFaultKind::StopConsuming, "stopConsuming"},
        {RingFaultKind::HoldInterrupt, "holdInterrupt"},
        {RingFaultKind::ResetMidOperation, "resetMidOperation"},
        {RingFaultKind::WriteIndexBeyond, "writeIndexBeyond"},
        {RingFaultKind::WriteIndexToZero, "writeIndexToZero"},
        {RingFaultKind::CorruptAddress, "corruptAddress"},
        {RingFaultKind::EndlessLogText, "endlessLogText"},
    };
    return kinds;
}

std::optional<RingFaultKind> ringFaultKindFromName(std::string_view name)
{
    for (const auto& info : ringFaultKinds()) {
        if (name == info.name) {
            return info.kind;
        }
    }
    return std::nullopt;
}

const char* ringFaultName(RingFaultKind kind)
{
    for (const auto& info : ringFaultKinds()) {
        if (info.kind == kind) {
            return info.name;
        }
    }
    return "?";
}

RingFault parseRingFault(std::string_view json)
{
    const auto fail = [](const std::string& what) { TARVEL_THROW(tarvel::system::LogicError, "ring fault: " + what); };
    const auto parsed = parseStrictJson(json);
    if (!parsed) {
        fail("not JSON");
    }
    const Json::Value& root = *parsed;
    if (!root.isObject()) {
        fail("expected an object");
    }
    for (const auto& name : root.getMemberNames()) {
        if (name != "kind" && name != "persistent" && name != "times" && name != "value" && name != "ring" &&
            name != "slot") {
            fail("unknown member \"" + name + "\"");
        }
    }
    if (!root["kind"].isString()) {
        fail("a ring fault needs \"kind\" as a text");
    }
    const auto kind = ringFaultKindFromName(root["kind"].asString());
    if (!kind) {
        fail("kind: unknown ring fault kind \"" + root["kind"].asString() + "\"");
    }
    const auto number = [&](const char* member) -> unsigned {
        const Json::Value& value = root[member];
        if (!value.isIntegral() || value.asLargestInt() < 0 || value.asLargestUInt() > 0xffffffffu) {
            fail(std::string(member) + ": expected a whole number from 0 to 4294967295");
        }
        return static_cast<unsigned>(value.asLargestUInt());
    };
    RingFault fault;
    fault.kind = *kind;
    if (root.isMember("persistent")) {
        if (!root["persistent"].isBool()) {
            fail("persistent: expected true or false");
        }
        fault.persistent = root["persistent"].asBool();
    }
    if (root.isMember("times")) {
        fault.times = number("times");
        if (fault.times == 0) {
            fail("times: a fault applies at least once");
        }
    }
    if (root.isMember("value")) {
        fault.value = number("value");
    }
    const bool takesRing = fault.kind == RingFaultKind::WriteIndexBeyond ||
                           fault.kind == RingFaultKind::WriteIndexToZero || fault.kind == RingFaultKind::CorruptAddress;
    if (root.isMember("ring")) {
        if (!takesRing) {
            fail("ring: " + root["kind"].asString() + " takes no ring");
        }
        const Json::Value& ring = root["ring"];
        fault.ring = ring.isString() ? ringFromName(ring.asString()) : std::nullopt;
        if (!fault.ring) {
            fail("ring: expected \"cmd\", \"ack\" or \"status\"");
        }
    }
    if (root.isMember("slot")) {
        if (fault.kind != RingFaultKind::CorruptAddress) {
            fail("slot: " + root["kind"].asString() + " takes no slot");
        }
        fault.slot = number("slot");
    }
    if (fault.kind == RingFaultKind::StopConsuming || fault.kind == RingFaultKind::WriteIndexBeyond ||
        fault.kind == RingFaultKind::CorruptAddress) {
        fault.persistent = true;
    }
    return fault;
}

class RingSide::Impl
{
public:
    Impl(std::shared_ptr<Engine> engine, RingSideOptions options);
    ~Impl();

    Engine& engine() const { return *m_engine; }
    void addFault(const RingFault& fault);
    void clearFaults();
    std::vector<RingFault> faults() const;
    RingSideState state() const;

private:
    class Sink : public IEngineSink
    {
    public:
        explicit Sink(Impl& owner) : m_owner(owner) {}
        void deliverAck(const PayloadBytes& message) override { m_owner._deliver(true, message); }
        void deliverStatus(const PayloadBytes& message) override { m_owner._deliver(false, message); }
        void endOfBatch() override { m_owner._endOfBatch(); }

    private:
        Impl& m_owner;
    };

    /// The batch of messages being delivered; a new one starts with the
    /// first message after an endOfBatch.
    struct Batch
    {
        bool active = false;
        std::uint64_t generation = 0;
        bool holdInterrupt = false;
        std::optional<unsigned> resetAfter;
        unsigned produced = 0;
        /// Acks produced since the last interrupt of this batch.
        unsigned unannouncedAcks = 0;
        unsigned unannouncedStatus = 0;
        bool lost = false;
    };

    void _poll();
    void _pollOnce(Clock::time_point now);
    bool _resetLineWritten();
    void _watchResetLine();
    /// `mayBeStale`: the rings may still be those of a Linux side that went
    /// (status 0, the reset line), so their marks are kept.
    void _detach(const char* reason, bool mayBeStale = true);
    bool _ready(Clock::time_point now) const;
    void _deliver(bool ack, const PayloadBytes& message);
    void _endOfBatch();
    void _startBatch();
    /// Waits (lock held, released while waiting) until `done` holds, the
    /// batch's rings are gone or the side stops; false in the latter cases.
    /// `forLinux`: the wait is for the Linux side to read (shown in the
    /// state), not for the attach to settle.
    template <typename Done>
    bool _waitForRings(std::unique_lock<std::mutex>& lock, bool forLinux, Done done);
    void _interrupt();
    /// Writes the corrupt state of `fault` into the attached rings.
    void _applyCorruption(RingFault& fault);
    /// Writes the sound words back; `attached`: the rings are still the
    /// ones the faults were written into.
    void _clearCorruption(bool attached);
    /// Parts of EndlessLogText, as far as the status ring has room.
    void _produceEndlessLogText();
    std::optional<RingFault> _takeFault(RingFaultKind kind);
    bool _hasFault(RingFaultKind kind) const;

    std::shared_ptr<Engine> m_engine;
    const RingSideOptions m_options;
    MicroBlazeRings m_rings;
    Sink m_sink{*this};

    // Guards the rings, the state, the faults and the batch. The poller holds
    // it for one look at the region; the engine's thread for one message, and
    // releases it while it waits for room.
    mutable std::mutex m_mutex;
    // Wakes a delivery that waits: the poller looked at the region again.
    std::condition_variable m_polled;
    bool m_stopping = false;
    RingSideState m_state;
    std::vector<RingFault> m_faults;
    Batch m_batch;
    // Counts attaches: a batch begun under one generation loses the rest of
    // its messages when the rings are attached again.
    std::uint64_t m_generation = 0;
    Clock::time_point m_settledAt{};
    // Set once the Linux side was seen reset (status 0, reset line,
    // rewritten headers): the next attach starts the indexes at 0.
    bool m_freshAttach = false;
    // A write to the reset line seen while taking commands, acted on by the
    // next look.
    bool m_resetLineSeen = false;
    // The Linux side's words when this side let go of rings it had used:
    // while they stay as they were, the rings are still those of the Linux
    // side that went (a successor writes the reset line before it lays the
    // rings out anew), and attaching from index 0 would serve its commands
    // again.
    std::optional<LinuxMarks> m_staleMarks;
    std::string m_lastAttachError;
    // EndlessLogText parts still to go, and those sent so far.
    std::uint64_t m_endlessParts = 0;
    std::uint64_t m_endlessSent = 0;

    int m_inotify = -1;
    int m_watch = -1;
    std::thread m_poller;
};

RingSide::Impl::Impl(std::shared_ptr<Engine> engine, RingSideOptions options)
    : m_engine(std::move(engine)), m_options(std::move(options)),
      m_rings(m_options.regionFile, m_options.irqSocket, m_options.device)
{
    if (!m_options.resetLineFile.empty()) {
        m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_inotify < 0) {
            TARVEL_THROW(tarvel::system::RuntimeError,
                         std::string("Cannot watch the reset line: ") + std::strerror(errno));
        }
        _watchResetLine();
        if (m_watch < 0) {
            const int error = errno;
            ::close(m_inotify);
            TARVEL_THROW(tarvel::system::RuntimeError,
                         "Cannot watch the reset line " + m_options.resetLineFile + ": " + std::strerror(error));
        }
    }
    m_engine->setSink(&m_sink);
    m_poller = std::thread([this] { _poll(); });
}

RingSide::Impl::~Impl()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_polled.notify_all();
    // Returns once no delivery runs: a waiting one sees m_stopping.
    m_engine->setSink(nullptr);
    if (m_poller.joinable()) {
        m_poller.join();
    }
    if (m_inotify >= 0) {
        ::close(m_inotify);
    }
}

void RingSide::Impl::_watchResetLine()
{
    m_watch = ::inotify_add_watch(m_inotify, m_options.resetLineFile.c_str(), IN_MODIFY);
}

bool RingSide::Impl::_resetLineWritten()
{
    if (m_inotify < 0) {
        return false;
    }
    bool written = false;
    alignas(inotify_event) char events[4096];
    while (true) {
        const ssize_t length = ::read(m_inotify, events, sizeof(events));
        if (length <= 0) {
            break;
        }
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at); // the kernel's record layout
            if ((event->mask & IN_MODIFY) != 0) {
                written = true;
            }
            if ((event->mask & IN_IGNORED) != 0) {
                m_watch = -1;
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    if (m_watch < 0) {
        // The file was replaced or removed: watch the new one when it is there.
        _watchResetLine();
    }
    return written;
}

void RingSide::Impl::_poll()
{
    tarvel::system::this_thread::setThreadName("MbSimRings");
    while (true) {
        bool attached = false;
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping) {
                return;
            }
            try {
                _pollOnce(Clock::now());
            } catch (const tarvel::system::Exception& e) {
                // A region the Linux side is rewriting can read as anything;
                // the next look decides again.
                TARVEL_LOG(debug, kLogTag, "Looking at the rings failed: " << tarvel::system::extractErrorMessage(e));
                _detach("a failed look at the region", false);
            } catch (const std::exception& e) {
                TARVEL_LOG(error, kLogTag, "Looking at the rings failed: " << e.what());
                _detach("a failed look at the region", false);
            }
            attached = m_rings.attached();
        }
        m_polled.notify_all();
        // A short sleep, not a spin: the simulator must stay light. Without
        // rings nothing waits on this side, so it looks less often.
        tarvel::system::this_thread::sleep_for(attached ? m_options.pollInterval
                                                        : m_options.pollInterval * kDetachedPollFactor);
    }
}

void RingSide::Impl::_pollOnce(Clock::time_point now)
{
    // The status word first, the reset line after: the Linux side pulses the
    // reset line before it writes status 1, so the look that sees that 1
    // also sees the pulse. In the other order a look delayed between the two
    // reads attaches on the 1 and takes the pulse, one look later, for a new
    // reset of a Linux side that is in fact live: it detaches, and starts
    // its indexes from 0 behind the Linux side's read index.
    const std::uint32_t status = m_rings.linkStatus();
    const bool resetLine = _resetLineWritten() || m_resetLineSeen;
    m_resetLineSeen = false;
    if (status != 1 || resetLine) {
        m_freshAttach = true;
    }
    if (m_rings.attached()) {
        // Rewritten headers belong to a new Linux side, whatever else was
        // seen with them: their marks must not hold the next attach back.
        const bool rewritten = m_rings.headersRewritten();
        if (status != 1) {
            _detach("status word 0", !rewritten);
        } else if (resetLine) {
            _detach("reset line written", !rewritten);
        } else if (rewritten) {
            m_freshAttach = true;
            _detach("ring headers rewritten", false);
        }
    }
    if (!m_rings.attached()) {
        if (status != 1) {
            return;
        }
        if (m_staleMarks && m_rings.linuxMarks() == m_staleMarks) {
            return;
        }
        const AttachMode mode = m_freshAttach ? AttachMode::Fresh : AttachMode::Resume;
        try {
            m_rings.attach(mode);
        } catch (const tarvel::system::Exception& e) {
            const std::string error = tarvel::system::extractErrorMessage(e);
            if (error != m_lastAttachError) {
                TARVEL_LOG(warning, kLogTag, "Cannot attach to the rings: " << error);
                m_lastAttachError = error;
            }
            return;
        }
        if (m_rings.ackRing().bufferSize < kxsharedmemory::kPayloadLength ||
            m_rings.statusRing().bufferSize < kxsharedmemory::kPayloadLength) {
            // Every message is 1,024 bytes: such rings could only carry
            // them cut.
            const std::string error = "ack and status buffers of " + std::to_string(m_rings.ackRing().bufferSize) +
                                      " and " + std::to_string(m_rings.statusRing().bufferSize) +
                                      " bytes cannot hold a message";
            if (error != m_lastAttachError) {
                TARVEL_LOG(warning, kLogTag, "Cannot attach to the rings: " << error);
                m_lastAttachError = error;
            }
            m_rings.detach();
            return;
        }
        m_lastAttachError.clear();
        m_staleMarks.reset();
        m_freshAttach = false;
        ++m_generation;
        ++m_state.attaches;
        m_state.attached = true;
        m_settledAt = now + m_options.settleTime;
        TARVEL_LOG(info, kLogTag,
                   "Attached to the rings (" << (mode == AttachMode::Fresh ? "indexes from 0" : "indexes kept")
                                             << "): command " << m_rings.cmdRing().count << " x "
                                             << m_rings.cmdRing().bufferSize << ", ack " << m_rings.ackRing().count
                                             << " x " << m_rings.ackRing().bufferSize << ", status "
                                             << m_rings.statusRing().count << " x "
                                             << m_rings.statusRing().bufferSize);
        return;
    }
    m_state.consuming = !_hasFault(RingFaultKind::StopConsuming);
    if (!_ready(now)) {
        return;
    }
    _produceEndlessLogText();
    if (!m_state.consuming) {
        return;
    }
    // Look first, take after: a reset pulse seen in between means the
    // command may belong to a new Linux side, which the next look attaches
    // to from index 0, so it must still be there then.
    while (auto command = m_rings.peekCommand()) {
        if (_resetLineWritten()) {
            m_resetLineSeen = true;
            return;
        }
        m_rings.takeCommand();
        PayloadBytes message{};
        std::copy_n(command->begin(), std::min(command->size(), message.size()), message.begin());
        ++m_state.commands;
        m_engine->submit(message);
    }
}

void RingSide::Impl::_detach(const char* reason, bool mayBeStale)
{
    if (!m_rings.attached()) {
        return;
    }
    m_staleMarks.reset();
    const bool worked = m_rings.cmdReadIndex() != 0 || m_rings.ackWriteIndex() != 0 || m_rings.statusWriteIndex() != 0;
    if (mayBeStale && worked) {
        if (auto marks = m_rings.linuxMarks(); marks && marks->used()) {
            m_staleMarks = marks;
        }
    }
    _clearCorruption(false);
    m_rings.detach();
    m_state.attached = false;
    ++m_state.resets;
    TARVEL_LOG(info, kLogTag, "Detached from the rings: " << reason);
}

bool RingSide::Impl::_ready(Clock::time_point now) const
{
    return m_rings.attached() && now >= m_settledAt;
}

std::optional<RingFault> RingSide::Impl::_takeFault(RingFaultKind kind)
{
    const auto found = std::find_if(m_faults.begin(), m_faults.end(), [&](const RingFault& f) { return f.kind == kind; });
    if (found == m_faults.end()) {
        return std::nullopt;
    }
    RingFault fault = *found;
    if (!found->persistent && --found->times == 0) {
        m_faults.erase(found);
    }
    return fault;
}

bool RingSide::Impl::_hasFault(RingFaultKind kind) const
{
    return std::any_of(m_faults.begin(), m_faults.end(), [&](const RingFault& f) { return f.kind == kind; });
}

void RingSide::Impl::_startBatch()
{
    m_batch = {};
    m_batch.active = true;
    m_batch.generation = m_generation;
    m_batch.holdInterrupt = _takeFault(RingFaultKind::HoldInterrupt).has_value();
    if (const auto reset = _takeFault(RingFaultKind::ResetMidOperation)) {
        m_batch.resetAfter = reset->value.value_or(1);
    }
}

template <typename Done>
bool RingSide::Impl::_waitForRings(std::unique_lock<std::mutex>& lock, bool forLinux, Done done)
{
    while (true) {
        if (m_stopping || !m_rings.attached() || m_generation != m_batch.generation) {
            return false;
        }
        if (done()) {
            return true;
        }
        m_state.waitingForRoom = forLinux;
        // Woken by each look of the poller, which may have found the rings
        // reset; the time-out only bounds a missed wake-up.
        m_polled.wait_for(lock, m_options.pollInterval * 4);
        m_state.waitingForRoom = false;
    }
}

void RingSide::Impl::_deliver(bool ack, const PayloadBytes& message)
{
    std::unique_lock lock(m_mutex);
    if (!m_batch.active) {
        _startBatch();
    }
    const auto drop = [this] {
        ++m_state.dropped;
        m_batch.lost = true;
    };
    if (m_batch.lost || !m_rings.attached()) {
        drop();
        return;
    }
    // Messages due in the first moments after an attach wait for it to
    // settle.
    if (!_waitForRings(lock, false, [&] { return _ready(Clock::now()); })) {
        drop();
        return;
    }
    if (!ack && m_batch.unannouncedAcks > 0 && !m_batch.holdInterrupt) {
        // The acknowledgements of a command reach the Linux side before the
        // status messages it caused: the Linux side drains the ack ring
        // before the status ring on each interrupt, but a drain already
        // under way could take status messages produced now first.
        _interrupt();
        m_batch.unannouncedAcks = 0;
        m_batch.unannouncedStatus = 0;
        if (!_waitForRings(lock, true, [&] { return m_rings.acksConsumed(); })) {
            drop();
            return;
        }
    }
    const RingId ring = ack ? RingId::Ack : RingId::Status;
    const std::span<const std::uint8_t> bytes(message.data(), message.size());
    // A ring whose write index shows a fault takes nothing: waiting for it
    // would hold the other ring's messages too.
    const auto hasRoom = [&] {
        return m_rings.showsWriteIndex(ring) || (ack ? m_rings.ackHasRoom() : m_rings.statusHasRoom());
    };
    if (!hasRoom() && m_batch.unannouncedAcks + m_batch.unannouncedStatus > 0) {
        // A full ring empties only when the Linux side is told to read it:
        // the batch's interrupt goes out now, held back or not.
        _interrupt();
        m_batch.unannouncedAcks = 0;
        m_batch.unannouncedStatus = 0;
    }
    const bool produced = _waitForRings(lock, true, hasRoom) && !m_rings.showsWriteIndex(ring);
    if (!produced || !(ack ? m_rings.produceAck(bytes) : m_rings.produceStatus(bytes))) {
        drop();
        return;
    }
    ++m_batch.produced;
    if (ack) {
        ++m_state.acks;
        ++m_batch.unannouncedAcks;
    } else {
        ++m_state.statuses;
        ++m_batch.unannouncedStatus;
    }
    if (m_batch.resetAfter && m_batch.produced >= *m_batch.resetAfter) {
        // A restart loses what it was doing; the Linux side did not reset,
        // so the next attach keeps the indexes.
        _detach("reset in the middle of a batch (fault)", false);
        m_freshAttach = false;
        m_batch.lost = true;
    }
}

void RingSide::Impl::_endOfBatch()
{
    std::lock_guard lock(m_mutex);
    if (!m_batch.active) {
        return;
    }
    const bool pending = m_batch.unannouncedAcks + m_batch.unannouncedStatus > 0;
    if (pending && !m_batch.lost && m_rings.attached() && m_batch.generation == m_generation) {
        if (m_batch.holdInterrupt) {
            ++m_state.heldInterrupts;
        } else {
            _interrupt();
        }
    }
    m_batch = {};
}

void RingSide::Impl::_interrupt()
{
    if (m_rings.interrupt()) {
        ++m_state.interrupts;
    } else {
        ++m_state.unheardInterrupts;
        TARVEL_LOG(debug, kLogTag, "No Linux side receives interrupts at " << m_rings.irqSocket());
    }
}

void RingSide::Impl::addFault(const RingFault& fault)
{
    if (fault.times == 0) {
        TARVEL_THROW(tarvel::system::LogicError, "a ring fault applies at least once");
    }
    std::lock_guard lock(m_mutex);
    switch (fault.kind) {
    case RingFaultKind::WriteIndexBeyond:
    case RingFaultKind::WriteIndexToZero:
    case RingFaultKind::CorruptAddress: {
        RingFault applied = fault;
        _applyCorruption(applied);
        if (applied.persistent) {
            m_faults.push_back(applied);
        }
        return;
    }
    case RingFaultKind::EndlessLogText:
        m_endlessParts += fault.value.value_or(100);
        return;
    default:
        break;
    }
    m_faults.push_back(fault);
    if (fault.kind == RingFaultKind::StopConsuming) {
        m_faults.back().persistent = true;
        m_state.consuming = false;
    }
}

void RingSide::Impl::_applyCorruption(RingFault& fault)
{
    const char* name = ringFaultName(fault.kind);
    if (!m_rings.attached()) {
        TARVEL_THROW(tarvel::system::LogicError, std::string(name) + " needs attached rings");
    }
    const RingId ring = fault.ring.value_or(RingId::Status);
    fault.ring = ring;
    if (fault.kind != RingFaultKind::CorruptAddress && ring == RingId::Cmd) {
        TARVEL_THROW(tarvel::system::LogicError,
                     std::string(name) + ": the command ring's write index is the Linux side's");
    }
    const RingInfo& info = ring == RingId::Cmd ? m_rings.cmdRing()
                           : ring == RingId::Ack ? m_rings.ackRing()
                                                 : m_rings.statusRing();
    switch (fault.kind) {
    case RingFaultKind::WriteIndexBeyond:
        fault.value = fault.value.value_or(info.count + 1);
        m_rings.showWriteIndex(ring, *fault.value);
        break;
    case RingFaultKind::WriteIndexToZero:
        m_rings.restartWriteIndex(ring);
        // The Linux side looks at the ring on an interrupt only.
        _interrupt();
        break;
    case RingFaultKind::CorruptAddress: {
        // The buffer written next: this side's for its rings, the Linux
        // side's for the command ring.
        const std::uint32_t next = ring == RingId::Cmd ? m_rings.linuxIndex(ring)
                                   : ring == RingId::Ack ? m_rings.ackWriteIndex()
                                                         : m_rings.statusWriteIndex();
        fault.slot = fault.slot.value_or(next % info.count);
        fault.value = fault.value.value_or(
            static_cast<unsigned>(m_options.device.phyStartShmAddr + m_options.device.size));
        if (*fault.slot >= info.count) {
            TARVEL_THROW(tarvel::system::LogicError, std::string(name) + ": the " + ringName(ring) +
                                                         " ring has no buffer " + std::to_string(*fault.slot));
        }
        m_rings.setAddressEntry(ring, *fault.slot, *fault.value);
        break;
    }
    default:
        break;
    }
    TARVEL_LOG(info, kLogTag,
               "Ring fault " << name << " written into the " << ringName(ring) << " ring"
                             << (fault.slot ? " at buffer " + std::to_string(*fault.slot) : std::string())
                             << (fault.value ? ": " + std::to_string(*fault.value) : std::string()));
}

void RingSide::Impl::_clearCorruption(bool attached)
{
    if (attached && m_rings.attached()) {
        for (const RingId ring : {RingId::Ack, RingId::Status}) {
            m_rings.restoreWriteIndex(ring);
        }
        m_rings.restoreAddressEntries();
    }
    // Detached, the words went with the layout they were written into.
    std::erase_if(m_faults, [](const RingFault& f) {
        return f.kind == RingFaultKind::WriteIndexBeyond || f.kind == RingFaultKind::CorruptAddress;
    });
    m_endlessParts = 0;
}

void RingSide::Impl::_produceEndlessLogText()
{
    constexpr unsigned kLogTextType = 6;
    static const std::string filler = [] {
        std::string text;
        while (text.size() < wire::kDataLength) {
            text += "endless log text ";
        }
        return text.substr(0, wire::kDataLength);
    }();
    bool produced = false;
    while (m_endlessParts > 0 && !m_rings.showsWriteIndex(RingId::Status) && m_rings.statusHasRoom()) {
        wire::MessageHeader header;
        // Parts run on below the part count without ever reaching it.
        header.part = static_cast<unsigned>(std::min<std::uint64_t>(m_endlessSent + 1, 254));
        header.partSum = 255;
        header.dataType = kLogTextType;
        header.dataSize = static_cast<unsigned>(filler.size());
        const auto message = wire::message(
            header, {reinterpret_cast<const std::uint8_t*>(filler.data()), filler.size()}); // text as bytes
        m_rings.produceStatus(message);
        --m_endlessParts;
        ++m_endlessSent;
        ++m_state.statuses;
        produced = true;
    }
    if (produced) {
        _interrupt();
    }
}

void RingSide::Impl::clearFaults()
{
    std::lock_guard lock(m_mutex);
    _clearCorruption(true);
    m_faults.clear();
    m_state.consuming = true;
}

std::vector<RingFault> RingSide::Impl::faults() const
{
    std::lock_guard lock(m_mutex);
    return m_faults;
}

RingSideState RingSide::Impl::state() const
{
    std::lock_guard lock(m_mutex);
    return m_state;
}

RingSide::RingSide(std::shared_ptr<Engine> engine, RingSideOptions options)
    : m_impl(std::make_unique<Impl>(std::move(engine), std::move(options)))
{
}

RingSide::~RingSide() = default;

Engine& RingSide::engine() const
{
    return m_impl->engine();
}

void RingSide::addFault(const RingFault& fault)
{
    m_impl->addFault(fault);
}

void RingSide::clearFaults()
{
    m_impl->clearFaults();
}

std::vector<RingFault> RingSide::faults() const
{
    return m_impl->faults();
}

RingSideState RingSide::state() const
{
    return m_impl->state();
}

} // namespace kxmbsim

#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include "amps/AmpsHelper.h"
#include "amps/BaseAmpOut.h"
#include "board/Actors.h"
#include "businesslogic/vtx/hw/amps/Amp.h"
#include "kxsharedmemory/PvRecords.h"

namespace businesslogic::vtx::hw {

namespace detail {
// The log lines of BaseMainAmpOut, kept out of the template.
void logSendFailed();
void logReportsMissing(std::chrono::milliseconds timeout, unsigned int missing);
void logReceived(const kxsharedmemory::statuspv::TransistorStates& report);
void logTransistorError(const SHARED_SHMMSG_STATUSMSGS_MSGCONTENT_CURRADJ& content);
} // namespace detail

/// The base of the main-amplifier output parts with N power transistors:
/// switches the transistors to a state and waits for the module's N
/// transistor-state reports.
///
/// Threads: setTransistors runs on a business-logic thread, one switch-over
/// per part at a time, and blocks up to the time-out (plus the send);
/// pvMainTranStates runs on the shared-memory receive thread and never
/// waits for the switching thread. Never switch from the receive thread: the
/// reports would wait behind the switch-over.
template <unsigned int N, class IActors>
class BaseMainAmpOut : public BaseAmpOut
{
public:
    using OpStateAmpOut = tarvel::vop::vtx::enums::OpStateAmpOut;
    /// The time-out of a switch-over to a state.
    using TimeoutSource = std::function<std::chrono::milliseconds(OpStateAmpOut)>;

    static constexpr unsigned int kTransistors = N;
    static constexpr unsigned int kReportFinished = 3;
    static constexpr unsigned int kResultOk = 2;

    /// Builds the client and, through `factory`, the actors. `ublaze` must
    /// outlive the part.
    BaseMainAmpOut(tarvel::vop::vtx::enums::AmpType type, IUBlaze& ublaze, const BusModule& address,
                   const ActorsFactory<IActors>& factory)
        : BaseAmpOut(type, ublaze, address), m_actors(factory.create(client(), Amp::convertType(type)))
    {
    }

    /// One switch-over: clears the report area, sends `entries` as one
    /// command ("setTransistors"), then, for every state but off, waits for
    /// the N reports and evaluates them. Returns the transistors that did
    /// not reach the state (a missing report shows as transistor 0); when
    /// that set is empty `state` becomes the recorded transistor state.
    /// Returns nothing, with the recorded state unchanged, when the send
    /// failed: a module that never switched must not look switched.
    template <class Entries>
    std::optional<std::set<unsigned int>> setTransistors(const Entries& entries, OpStateAmpOut state)
    {
        _clearReports();
        if (!m_actors->setTransistors("setTransistors", entries)) {
            detail::logSendFailed();
            return std::nullopt;
        }
        std::set<unsigned int> result;
        if (state != OpStateAmpOut::off) {
            waitUntilTransSetReady(state);
            result = extractResponse();
        }
        if (result.empty()) {
            m_recorded.store(state);
        }
        return result;
    }

    /// Waits until N reports of this switch-over were counted or the
    /// state's time-out passed (warning with the missing count).
    void waitUntilTransSetReady(OpStateAmpOut state)
    {
        const auto timeout = m_timeout ? m_timeout(state) : std::chrono::milliseconds(getTimeout(state));
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        unsigned int counted = 0;
        {
            std::unique_lock lock(m_mutex);
            if (m_cv.wait_until(lock, deadline, [this] { return m_complete; })) {
                return;
            }
            counted = m_counter.load();
        }
        detail::logReportsMissing(timeout, N - counted);
    }

    /// Takes one report (receive thread): counted only when "finished".
    void pvMainTranStates(const kxsharedmemory::statuspv::TransistorStates& report)
    {
        detail::logReceived(report);
        if (report.content.currState != kReportFinished) {
            return;
        }
        // Copy and count under the wait mutex: a report never races the
        // clear of a switch-over, and completion cannot slip in between the
        // waiter's check and its wait.
        std::lock_guard lock(m_mutex);
        const unsigned int slot = m_counter.load();
        m_reports[slot] = report;
        if (slot + 1 == N) {
            m_counter.store(0);
            m_complete = true;
            m_cv.notify_all();
        } else {
            m_counter.store(slot + 1);
        }
    }

    /// The transistors whose slot does not hold result "ok" (each logged),
    /// then clears the report area.
    std::set<unsigned int> extractResponse()
    {
        std::array<kxsharedmemory::statuspv::TransistorStates, N> reports;
        {
            std::lock_guard lock(m_mutex);
            reports = m_reports;
            _clearLocked();
        }
        std::set<unsigned int> failed;
        for (const auto& report : reports) {
            if (report.content.results != kResultOk) {
                failed.insert(report.content.transistor);
                detail::logTransistorError(report.content);
            }
        }
        return failed;
    }

    /// False when the recorded state is biasCurrentCal and `result` is not
    /// empty; true otherwise.
    bool evaluateResponse(const std::set<unsigned int>& result) const
    {
        return !(m_recorded.load() == OpStateAmpOut::biasCurrentCal && !result.empty());
    }

    /// The state of the last switch-over that ended without a transistor in
    /// error; off at first.
    OpStateAmpOut transistorState() const { return m_recorded.load(); }

    /// Test seam: the time-outs of the switch-overs (none: getTimeout).
    /// Set before the first switch-over.
    void setTimeoutSource(TimeoutSource source) { m_timeout = std::move(source); }

protected:
    IActors& actors() { return *m_actors; }

private:
    void _clearReports()
    {
        std::lock_guard lock(m_mutex);
        _clearLocked();
    }

    void _clearLocked()
    {
        m_counter.store(0);
        m_reports = {};
        m_complete = false;
    }

    std::atomic<OpStateAmpOut> m_recorded{OpStateAmpOut::off};
    std::unique_ptr<IActors> m_actors;
    // Guards the report area, the completion flag and the counter's changes
    // (the counter stays atomic so a reader outside needs no lock).
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::array<kxsharedmemory::statuspv::TransistorStates, N> m_reports{};
    std::atomic<unsigned int> m_counter{0};
    bool m_complete = false;
    TimeoutSource m_timeout;
};

} // namespace businesslogic::vtx::hw

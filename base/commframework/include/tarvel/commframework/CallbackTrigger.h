#pragma once

#include <atomic>
#include <functional>

namespace tarvel::commframework {

/// Turns a stream of "the node is there" / "the node is gone" events into
/// one notification per appearance: the callback runs when the state moves
/// from absent to present with notify set.
///
/// Threads: any; the transition is one atomic exchange, so two racing
/// set(true) calls notify once.
class CallbackTrigger
{
public:
    explicit CallbackTrigger(std::function<void()> callback);

    /// Stores `state`; calls the callback when it was false and both
    /// arguments are true. An empty callback then throws
    /// std::bad_function_call (the state is stored already).
    void updateState(bool state, bool notify);

    /// updateState(true, notify).
    void set(bool notify);

    /// updateState(false, false).
    void reset();

private:
    std::function<void()> m_callback;
    std::atomic<bool> m_state{false};
};

} // namespace tarvel::commframework

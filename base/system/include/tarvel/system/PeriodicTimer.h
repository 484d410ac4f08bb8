#pragma once

#include <functional>
#include <memory>

namespace tarvel::system {

class PeriodicTimerImpl;

/// Calls a function every period on a thread of its own, under protectedRun:
/// an exception is recorded in the process frame's exception list, the
/// process is asked to stop, and the timer goes on.
///
/// The period is counted from the end of one call to the next expiry, so
/// calls never overlap and the pace drifts by the calls' run time.
/// Construction, start and destruction belong to one controlling thread;
/// the destructor must not run inside the function.
class PeriodicTimer
{
public:
    /// Nothing runs until start().
    PeriodicTimer(unsigned int periodMs, std::function<void()> fn);
    /// Stops the timer; a call in progress is completed first, none follows.
    ~PeriodicTimer();

    PeriodicTimer(const PeriodicTimer&) = delete;
    PeriodicTimer& operator=(const PeriodicTimer&) = delete;

    /// Starts the timer thread. With `immediately` the function also runs
    /// once at once; else the first call comes one period after the start.
    /// A timer starts once: a further call is ignored (logged at debug).
    void start(bool immediately);

private:
    std::unique_ptr<PeriodicTimerImpl> m_impl;
};

} // namespace tarvel::system

#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

namespace tarvel::system {

class DelayedFunctionImpl;

/// Calls a function once, a delay after it was last armed, on a thread of
/// its own and under protectedRun (an exception is recorded, the process is
/// asked to stop).
///
/// executeAfter and cancel may be called from any thread, also from inside
/// the function (it re-arms itself that way). Arming again while a call is
/// pending replaces the pending call; a call that was replaced or cancelled
/// before it began never runs. The destructor must not run inside the
/// function.
class DelayedFunction
{
public:
    /// Starts the timer thread; nothing is armed.
    explicit DelayedFunction(std::function<void()> fn);
    /// Cancels a pending call and joins the thread; a call in progress is
    /// completed first.
    virtual ~DelayedFunction();

    DelayedFunction(const DelayedFunction&) = delete;
    DelayedFunction& operator=(const DelayedFunction&) = delete;

    /// As executeAfter(std::chrono::milliseconds(ms)).
    virtual void executeAfter(unsigned int ms);
    /// Arms the call `delay` from now. The expiry saturates at the clock's
    /// range instead of overflowing; a delay of zero or less calls at once.
    virtual void executeAfter(const std::chrono::milliseconds& delay);
    /// Drops a pending call.
    virtual void cancel();

private:
    std::unique_ptr<DelayedFunctionImpl> m_impl;
};

/// Counts down how often a function may still run; no thread of its own.
///
/// Any thread may call the members. execute() holds the object's mutex while
/// the function runs: the function must not call members of the same object.
class RepeatedFunction
{
public:
    explicit RepeatedFunction(std::function<void()> fn);

    /// `n` further calls of execute() run the function; a negative `n`
    /// lets every call run it, 0 none.
    void setRepetitions(int n);
    void setFunction(std::function<void()> fn);
    /// As setRepetitions(0).
    void cancel();

    /// Runs the function when repetitions are left, counting one down.
    /// Throws std::bad_function_call for an empty function (the repetition
    /// is used up) and passes on what the function throws.
    void execute();

private:
    // Written under m_callMutex; read without it for the cheap early return.
    std::atomic<int> m_repetitionsLeft{0};
    std::mutex m_callMutex;
    std::function<void()> m_repeatedCall;
};

} // namespace tarvel::system

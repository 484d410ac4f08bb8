#pragma once

// Protected execution: work whose failure must end the process in order runs
// through protectedRun. An exception escaping it is recorded in the process
// frame's ExceptionList, the process is asked to stop, and the frame logs the
// recorded exceptions when it shuts down.

#include <exception>
#include <functional>
#include <list>
#include <mutex>

namespace tarvel::system {

/// Exceptions in arrival order. Safe for any number of threads; the list
/// operations throw std::system_error when the mutex fails.
class ExceptionList
{
public:
    void push_back(std::exception_ptr exception);

    /// A snapshot, so readers never hold the lock while they work on it.
    std::list<std::exception_ptr> getList() const;

    void clear();

private:
    mutable std::mutex m_mutex; // guards m_exceptions
    std::list<std::exception_ptr> m_exceptions;
};

/// Runs `f`. Anything it throws (also non-std exceptions, and
/// std::bad_function_call for an empty `f`) is logged at info as
/// "got uncaught exception", appended to the exception list of
/// Process::get() and followed by a stop request; nothing leaves the call.
/// May run in any thread.
void protectedRun(const std::function<void()>& f);

/// Runs `f` and lets every exception pass: for code that handles its own
/// failures. An empty `f` throws std::bad_function_call.
void unprotectedRun(std::function<void()> f);

} // namespace tarvel::system

/*
 * Runs a function and turns an exception that escapes it into a process stop. The exception is
 * stored in the process's list before stop() is requested, so it is already there when the stop
 * takes effect. The list's methods share one mutex.
 */
#include "tarvel/system/ProtectedRun.h"

#include "tarvel/system/Log.h"
#include "tarvel/system/Process.h"

namespace tarvel::system {

void ExceptionList::push_back(std::exception_ptr exception)
{
    std::lock_guard lock(m_mutex);
    m_exceptions.push_back(std::move(exception));
}

std::list<std::exception_ptr> ExceptionList::getList() const
{
    std::lock_guard lock(m_mutex);
    // The copy is made under the lock, so the caller iterates its own list while other threads
    // append.
    return m_exceptions;
}

void ExceptionList::clear()
{
    std::lock_guard lock(m_mutex);
    m_exceptions.clear();
}

void protectedRun(const std::function<void()>& f)
{
    try {
        f();
    } catch (...) {
        TARVEL_LOG(info, "libTarvelSystem", "got uncaught exception");
        auto& process = Process::get();
        process.getExceptionList().push_back(std::current_exception());
        process.stop();
    }
}

void unprotectedRun(std::function<void()> f)
{
    f();
}

} // namespace tarvel::system

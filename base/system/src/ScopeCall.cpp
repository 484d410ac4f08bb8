#include "tarvel/system/ScopeCall.h"

#include <utility>

#include "tarvel/system/ProtectedRun.h"

namespace tarvel::system::utils {

ScopeCall::ScopeCall(std::function<void()> call) : m_call(std::move(call)) {}

ScopeCall::~ScopeCall()
{
    _run();
}

ScopeCall::ScopeCall(ScopeCall&& other) noexcept : m_call(std::exchange(other.m_call, nullptr)) {}

ScopeCall& ScopeCall::operator=(ScopeCall&& other) noexcept
{
    if (this != &other) {
        _run();
        m_call = std::exchange(other.m_call, nullptr);
    }
    return *this;
}

void ScopeCall::_run() noexcept
{
    if (!m_call) {
        return;
    }
    // Emptied before the call, so the function runs at most once.
    std::function<void()> call = std::exchange(m_call, nullptr);
    // A failed undo step must end the process in order (recorded, logged
    // at shutdown), not tear it down from a destructor.
    protectedRun(call);
}

ScopeCallList::~ScopeCallList()
{
    clear();
}

ScopeCallList& ScopeCallList::operator=(ScopeCallList&& other) noexcept
{
    if (this != &other) {
        clear();
        m_calls = std::move(other.m_calls);
        other.m_calls.clear();
    }
    return *this;
}

void ScopeCallList::push_front(ScopeCall&& call)
{
    m_calls.push_front(std::move(call));
}

void ScopeCallList::push_front(std::function<void()>&& call)
{
    // Wrapped before the list allocates, so a failed allocation destroys the
    // wrapper here, which runs the call.
    ScopeCall entry(std::move(call));
    m_calls.push_front(std::move(entry));
}

void ScopeCallList::clear() noexcept
{
    while (!m_calls.empty()) {
        ScopeCall entry = std::move(m_calls.front());
        m_calls.pop_front();
        // `entry` runs here, after it left the list.
    }
}

} // namespace tarvel::system::utils

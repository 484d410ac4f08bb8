#pragma once

#include <cstddef>
#include <functional>
#include <list>

namespace tarvel::system::utils {

/// Runs its function when it is destroyed: the undo step of something done.
///
/// A moved-from ScopeCall runs nothing. A function that throws while it
/// runs is handled like an exception escaping protected work: it is
/// recorded in the process frame's exception list and the process is asked
/// to stop; the destructor itself never throws.
class ScopeCall
{
public:
    ScopeCall() = default;
    explicit ScopeCall(std::function<void()> call);
    ~ScopeCall();

    ScopeCall(const ScopeCall&) = delete;
    ScopeCall& operator=(const ScopeCall&) = delete;
    ScopeCall(ScopeCall&& other) noexcept;
    /// Runs this object's own function first, then takes over `other`'s.
    ScopeCall& operator=(ScopeCall&& other) noexcept;

    /// Whether a function will run on destruction.
    explicit operator bool() const { return static_cast<bool>(m_call); }

private:
    void _run() noexcept;

    std::function<void()> m_call;
};

/// An undo list: entries added at the front, run from the front (the latest
/// first) and freed one by one when the list is cleared or destroyed.
///
/// Threads: no lock of its own; one thread at a time uses a list. An entry
/// must not add to or clear the list that is running it.
class ScopeCallList
{
public:
    ScopeCallList() = default;
    ~ScopeCallList();

    ScopeCallList(const ScopeCallList&) = delete;
    ScopeCallList& operator=(const ScopeCallList&) = delete;
    ScopeCallList(ScopeCallList&&) noexcept = default;
    /// Runs this list's entries first, then takes over `other`'s.
    ScopeCallList& operator=(ScopeCallList&& other) noexcept;

    /// Moves `call` into a new entry in front of all others. If the entry
    /// cannot be allocated, `call` stays with the caller, whose copy runs it.
    void push_front(ScopeCall&& call);

    /// Wraps `call` in a new entry in front of all others. If the entry
    /// cannot be allocated, `call` runs at once and the failure
    /// (std::bad_alloc) propagates, so nothing meant to be undone is lost.
    void push_front(std::function<void()>&& call);

    /// Runs and frees every entry, front first.
    void clear() noexcept;

    std::size_t size() const { return m_calls.size(); }
    bool empty() const { return m_calls.empty(); }

private:
    std::list<ScopeCall> m_calls;
};

} // namespace tarvel::system::utils

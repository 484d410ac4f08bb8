/*
 * Keeps a record of calls by unit and operation and answers each one as a test has scripted.
 * Recorders enter through call(), which notes the call, waits while its key is latched, then
 * returns or throws what the script for that key says. Tests set scripts from another thread or
 * beforehand, and read the record back through copies. One mutex guards the record, scripts,
 * queued answers and held counts, and one condition variable wakes held calls.
 */
#include "kit/UnitCallLog.h"

#include <stdexcept>

namespace businesslogic::vtx::test {

// Replaces the whole entry, so a latch set earlier is lost unless the new script carries it; that
// is why waiting calls are notified.
void UnitCallLog::script(unsigned unit, std::string const& operation, Script script)
{
    {
        std::lock_guard lock(m_mutex);
        m_scripts[{unit, operation}] = std::move(script);
    }
    m_released.notify_all();
}

void UnitCallLog::answer(unsigned unit, std::string const& operation, bool result)
{
    Script s;
    s.result = result;
    script(unit, operation, std::move(s));
}

void UnitCallLog::fail(unsigned unit, std::string const& operation, std::string const& what)
{
    Script s;
    // The text is captured by value because the thrower runs later, inside call(), when the
    // caller's string may be gone.
    s.thrower = [what] { throw std::runtime_error(what); };
    script(unit, operation, std::move(s));
}

void UnitCallLog::latch(unsigned unit, std::string const& operation)
{
    std::lock_guard lock(m_mutex);
    // Creates an entry if there is none and otherwise keeps its result and thrower. Calls already
    // past the wait are not held.
    m_scripts[{unit, operation}].latch = true;
}

void UnitCallLog::answers(unsigned unit, std::string const& operation, std::vector<bool> results)
{
    std::lock_guard lock(m_mutex);
    m_queued[{unit, operation}] = std::move(results);
}

void UnitCallLog::release(unsigned unit, std::string const& operation)
{
    {
        std::lock_guard lock(m_mutex);
        auto found = m_scripts.find({unit, operation});
        if (found != m_scripts.end()) {
            found->second.latch = false;
        }
    }
    // Calls for different keys wait on the same condition variable, so waking just one could pick
    // a call that is still latched.
    m_released.notify_all();
}

void UnitCallLog::reset()
{
    {
        std::lock_guard lock(m_mutex);
        // With its entry gone a held call is no longer latched and goes on. Recorded calls stay;
        // clear() drops those.
        m_scripts.clear();
        m_queued.clear();
    }
    m_released.notify_all();
}

bool UnitCallLog::call(unsigned unit, std::string const& operation, std::string arguments)
{
    Key const key{unit, operation};
    Script script;
    {
        std::unique_lock lock(m_mutex);
        // Recorded before the wait, so a test can see a call that is still held.
        m_calls.push_back({unit, operation, std::move(arguments)});
        auto latched = [&] {
            auto found = m_scripts.find(key);
            return found != m_scripts.end() && found->second.latch;
        };
        if (latched()) {
            ++m_held[key];
            m_released.wait(lock, [&] { return !latched(); });
            --m_held[key];
        }
        auto found = m_scripts.find(key);
        if (found != m_scripts.end()) {
            // Read after the wait, so a result set while the call was held counts. The copy lets
            // the thrower run without the lock.
            script = found->second;
        }
        // Queued answers come before the scripted result: after answers {true, false} the third
        // call gets the script's result again. An answer is used up even if the thrower then
        // throws.
        if (auto queued = m_queued.find(key); queued != m_queued.end() && !queued->second.empty()) {
            script.result = queued->second.front();
            queued->second.erase(queued->second.begin());
        }
    }
    if (script.thrower) {
        script.thrower();
    }
    return script.result;
}

std::vector<UnitCall> UnitCallLog::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

std::vector<std::string> UnitCallLog::texts() const
{
    std::vector<std::string> result;
    for (auto const& call : calls()) {
        result.push_back(std::to_string(call.unit) + " " + call.operation + "(" + call.arguments + ")");
    }
    return result;
}

std::vector<std::string> UnitCallLog::operations(unsigned unit) const
{
    std::vector<std::string> result;
    for (auto const& call : calls()) {
        if (call.unit == unit) {
            result.push_back(call.operation);
        }
    }
    return result;
}

std::vector<UnitCall> UnitCallLog::callsOf(std::string const& operation) const
{
    std::vector<UnitCall> result;
    for (auto const& call : calls()) {
        if (call.operation == operation) {
            result.push_back(call);
        }
    }
    return result;
}

std::size_t UnitCallLog::held() const
{
    std::lock_guard lock(m_mutex);
    std::size_t total = 0;
    for (auto const& [key, count] : m_held) {
        // Keys stay in the map with a count of 0 once their calls have gone on.
        total += count;
    }
    return total;
}

std::size_t UnitCallLog::held(unsigned unit, std::string const& operation) const
{
    std::lock_guard lock(m_mutex);
    auto found = m_held.find({unit, operation});
    return found == m_held.end() ? 0 : found->second;
}

void UnitCallLog::clear()
{
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

} // namespace businesslogic::vtx::test

#pragma once

// One call log for the test units of a device: the step and calibration
// recorders, the test detectors and the representatives write every call
// they receive into it, in the order the calls arrive (from any thread),
// and answer as the test scripted that operation of that unit: a result,
// an exception or a latch that holds the call until the test releases it.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace businesslogic::vtx::test {

/// One recorded call: the unit's number in its device, the operation's
/// name and its arguments as text.
struct UnitCall
{
    unsigned unit = 0;
    std::string operation;
    std::string arguments;

    bool operator==(UnitCall const&) const = default;
};

/// Any thread. A latched call waits without holding the log's lock, so
/// other units' calls and the test's reads go on meanwhile.
class UnitCallLog
{
public:
    /// What the calls of one operation of one unit do once recorded.
    struct Script
    {
        /// The answer.
        bool result = true;
        /// Called instead of answering; meant to throw.
        std::function<void()> thrower;
        /// Hold each call until release() of this operation.
        bool latch = false;
    };

    /// For every later call of `operation` on `unit`, until replaced.
    void script(unsigned unit, std::string const& operation, Script script);
    /// Shorthands: answer `result`; throw std::runtime_error(`what`); hold.
    void answer(unsigned unit, std::string const& operation, bool result);
    void fail(unsigned unit, std::string const& operation, std::string const& what);
    void latch(unsigned unit, std::string const& operation);
    /// The next calls of `operation` on `unit` answer these, in order, then
    /// the script again (the script's latch and thrower still apply).
    void answers(unsigned unit, std::string const& operation, std::vector<bool> results);
    /// Lets the held calls of that operation go on and every later one pass
    /// (the script's result and thrower still apply).
    void release(unsigned unit, std::string const& operation);
    /// Releases every latch and forgets every script.
    void reset();

    /// Records the call, then answers by its script (true without one).
    bool call(unsigned unit, std::string const& operation, std::string arguments);

    /// Every call so far, oldest first.
    std::vector<UnitCall> calls() const;
    /// "<unit> <operation>(<arguments>)" per call.
    std::vector<std::string> texts() const;
    /// The operations of `unit`'s calls, in order.
    std::vector<std::string> operations(unsigned unit) const;
    /// The calls of `operation` on any unit.
    std::vector<UnitCall> callsOf(std::string const& operation) const;
    /// How many calls are held by a latch right now.
    std::size_t held() const;
    /// How many calls of `operation` on `unit` are held right now.
    std::size_t held(unsigned unit, std::string const& operation) const;
    void clear();

private:
    using Key = std::pair<unsigned, std::string>;

    // Guards everything below; a latch waits on m_released with it.
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    std::vector<UnitCall> m_calls;
    std::map<Key, Script> m_scripts;
    std::map<Key, std::size_t> m_held;
    std::map<Key, std::vector<bool>> m_queued;
};

} // namespace businesslogic::vtx::test

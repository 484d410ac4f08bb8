#pragma once

#include <functional>
#include <string>

#include "lgb/code/Code.h"

namespace businesslogic::vtx::helper {

/// Counts failed results of a periodic check in a row, so that a condition
/// is escalated only after it has persisted: failures 1 to `limit` each
/// write a service entry with their count, failure `limit` + 1 is the
/// escalation point (onNextResult answers true once, and the caller writes
/// its real logbook code), later failures only reach the process log. Once
/// escalated, a success no longer resets the count; the owner re-arms the
/// checker with reset(). No lock: a checker belongs to the one periodic
/// check that calls it (the minute gate of its log line is shared and
/// thread-safe).
class CheckRepetition
{
public:
    using LogFunction = std::function<void(lgb::code::ServiceCode const&, std::string const&)>;

    /// `logFunction` writes a service entry; an empty one throws
    /// std::invalid_argument ("CheckRepetition null log").
    CheckRepetition(unsigned limit, LogFunction logFunction);

    /// Takes the next result. On a failure appends " counter=<count>" to
    /// `text`, and writes it as a service entry (EService when `error`, else
    /// WService) while the count is at most `limit`; beyond `limit` + 1 the
    /// text is logged only (at error level at most once a minute for all
    /// checkers, when `error`; at debug level always). True exactly on the
    /// failure that makes the count `limit` + 1. Exceptions of the log
    /// function pass to the caller.
    bool onNextResult(bool ok, std::string& text, bool error);

    /// Writes a service entry through the log function (and a debug line).
    void log(lgb::code::ServiceCode const& code, std::string const& text) const;

    /// Sets the count back to 0: the checker reports and escalates anew.
    void reset();

    /// Failed results in a row so far.
    unsigned count() const { return m_count; }

private:
    unsigned m_limit;
    LogFunction m_logFunction;
    unsigned m_count = 0;
};

} // namespace businesslogic::vtx::helper

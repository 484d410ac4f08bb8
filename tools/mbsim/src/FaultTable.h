#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kxmbsim/Faults.h"
#include "kxmbsim/Types.h"

namespace kxmbsim {

/// What a fault is matched against: a command about to be answered, a
/// record or report about to be emitted, or a log text.
struct FaultSubject
{
    unsigned dataType = 0;
    /// Text commands: their number (nothing for malformed text).
    bool text = false;
    std::optional<unsigned> command;
    /// Binary commands with a header.
    std::optional<CommandHeader> header;
    /// Records and reports: the emitting board.
    std::optional<BoardSlot> slot;
    unsigned hwType = 0;
    std::optional<std::string> table;
    std::optional<unsigned> transistor;
};

/// Whether `match` selects the board of `subject` (a command matches when
/// one of its addressed modules does).
bool boardMatches(const BoardMatch& match, const FaultSubject& subject);
/// Whether `match` selects the module of a command's header.
bool moduleMatches(const BoardMatch& match, const CommandHeader& header, const ModuleAddress& module);

/// The injected faults, oldest first. Not locked: the engine guards it.
class FaultTable
{
public:
    /// Throws tarvel::system::LogicError for a fault that can never match
    /// (0 times and not persistent).
    void add(const Fault& fault);
    void clear();
    const std::vector<Fault>& list() const { return m_faults; }

    /// For each kind of the given scopes, the oldest fault matching
    /// `subject`, used up once.
    std::map<FaultKind, Fault> take(const FaultSubject& subject, const std::vector<FaultScope>& scopes);

private:
    std::vector<Fault> m_faults;
};

} // namespace kxmbsim

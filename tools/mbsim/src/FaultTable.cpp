/*
 * Keeps the injected faults and picks those that apply to a subject. add lets in faults of a known
 * kind that can apply at least once; take walks the list in order of insertion, filters by scope
 * and match, and spends what it hands out. A criterion left unset in a fault does not restrict it.
 */
#include "FaultTable.h"

#include <algorithm>

#include "tarvel/system/Exception.h"

namespace kxmbsim {

namespace {

bool fieldMatches(const std::optional<unsigned>& wanted, unsigned actual)
{
    return !wanted || *wanted == actual;
}

bool matches(const Fault& fault, const FaultSubject& subject)
{
    // Malformed text has no command number, so a fault that names a command never matches it.
    if (fault.command && (!subject.text || subject.command != fault.command)) {
        return false;
    }
    if (!fieldMatches(fault.dataType, subject.dataType)) {
        return false;
    }
    if (fault.board && !boardMatches(*fault.board, subject)) {
        return false;
    }
    if (fault.table && subject.table != fault.table) {
        return false;
    }
    if (fault.transistor && subject.transistor != fault.transistor) {
        return false;
    }
    return true;
}

} // namespace

bool moduleMatches(const BoardMatch& match, const CommandHeader& header, const ModuleAddress& module)
{
    return fieldMatches(match.major, header.hwMajor) && fieldMatches(match.hwType, header.hwMinor) &&
           fieldMatches(match.bus, module.bus) && fieldMatches(match.module, module.module);
}

bool boardMatches(const BoardMatch& match, const FaultSubject& subject)
{
    if (subject.slot) {
        return fieldMatches(match.major, subject.slot->major) && fieldMatches(match.hwType, subject.hwType) &&
               fieldMatches(match.bus, subject.slot->bus) && fieldMatches(match.module, subject.slot->module);
    }
    if (subject.header) {
        const auto modules = subject.header->destinations();
        return std::any_of(modules.begin(), modules.end(),
                           [&](const ModuleAddress& module) { return moduleMatches(match, *subject.header, module); });
    }
    // With neither slot nor header there is no board to compare, so even a match with all its
    // fields unset fails.
    return false;
}

void FaultTable::add(const Fault& fault)
{
    // Called for its exception: an unknown kind is turned away here rather than later in take.
    faultKindInfo(fault.kind);
    if (!fault.persistent && fault.times == 0) {
        TARVEL_THROW(tarvel::system::LogicError,
                     std::string("fault ") + faultKindInfo(fault.kind).name + " would apply 0 times");
    }
    m_faults.push_back(fault);
}

void FaultTable::clear()
{
    m_faults.clear();
}

std::map<FaultKind, Fault> FaultTable::take(const FaultSubject& subject, const std::vector<FaultScope>& scopes)
{
    std::map<FaultKind, Fault> taken;
    for (auto it = m_faults.begin(); it != m_faults.end();) {
        const FaultScope scope = faultKindInfo(it->kind).scope;
        const bool inScope = std::find(scopes.begin(), scopes.end(), scope) != scopes.end();
        if (!inScope || taken.contains(it->kind) || !matches(*it, subject)) {
            ++it;
            continue;
        }
        taken.emplace(it->kind, *it);
        // The copy above is made before the count drops. Given two matching noAck faults with
        // times 1 and 3, one take erases the older and leaves the other at 3; the next take brings
        // that to 2. A times of 0 would wrap here, which is why add rejects it.
        if (!it->persistent && --it->times == 0) {
            it = m_faults.erase(it);
        } else {
            ++it;
        }
    }
    return taken;
}

} // namespace kxmbsim

#pragma once

#include <cstdint>
#include <ostream>

#include "TarvelVop/converter/vtx/enums/LogbookEntryType.h"
#include "TarvelVop/converter/vtx/structs/LogbookEntry.h"

namespace lgb::code {

using tarvel::vop::vtx::enums::LogbookEntryType;

/// What happened, as a logbook entry names it: an entry type and a number,
/// unique within its type only (E12 and W12 are different codes). Number 0
/// marks a service code, whose meaning a free text carries. Passed by
/// reference to this base.
class Code
{
public:
    Code(unsigned id, LogbookEntryType type);
    virtual ~Code();

    unsigned id() const { return m_id; }
    LogbookEntryType type() const { return m_type; }

    /// True when `entry` carries this code: its type, and its 64-bit code
    /// number equal to this number (upper 32 bits 0).
    bool isEntry(const tarvel::vop::vtx::structs::LogbookEntry& entry) const;

private:
    std::uint32_t m_id;
    LogbookEntryType m_type;
};

/// The type letter "I", "W" or "E" (nothing for another type value), then
/// the number unless it is 0: E100, W7, and a service code as W.
std::ostream& operator<<(std::ostream& out, const Code& code);

/// A numbered error code.
class ErrCode : public Code
{
public:
    explicit ErrCode(unsigned id) : Code(id, LogbookEntryType::error) {}
};

/// A numbered warning code.
class WarnCode : public Code
{
public:
    explicit WarnCode(unsigned id) : Code(id, LogbookEntryType::warning) {}
};

/// A numbered info code.
class InfoCode : public Code
{
public:
    explicit InfoCode(unsigned id) : Code(id, LogbookEntryType::info) {}
};

/// A service code: no number, a free text carries the meaning.
class ServiceCode : public Code
{
public:
    explicit ServiceCode(LogbookEntryType type) : Code(0, type) {}
};

/// A code class with its constant built in: the number of a numbered code,
/// or the entry type of a service code, for `Base` one of the four families.
template <auto value, class Base>
class CodeDef : public Base
{
public:
    CodeDef() : Base(value) {}
};

} // namespace lgb::code

/*
 * Writes the three tables of present boards as text. The stream operator takes amplifiers, PABs
 * and PDs in turn; writeTable goes through the rows, writeBraced sets braces and separators, and
 * writeEntry prints one board. A table with two rows of two boards comes out as {{a, b}, {c, d}},
 * an empty one as {}.
 */
#include "businesslogic/vtx/hw/PresentBoards.h"

#include <ostream>

#include "TarvelVop/detail/Enumeration.h"

namespace businesslogic::vtx::hw {

namespace {

using tarvel::vop::detail::streamEnumText;
using tarvel::vop::vtx::structs::PresentAmp;
using tarvel::vop::vtx::structs::PresentPab;
using tarvel::vop::vtx::structs::PresentPd;

// Being no template, this overload wins over the generic one for PresentAmp. Both must stand
// before writeTable, which would not find them further down.
void writeEntry(std::ostream& os, const PresentAmp& amp)
{
    // A number instead of the bool keeps the text at 1 or 0 even on a stream set to
    // std::boolalpha, as KX_HW_LOG sets it.
    os << "present: " << (amp.present ? 1 : 0) << " - type: ";
    streamEnumText(os, amp.type);
    os << " - role: ";
    streamEnumText(os, amp.role);
    os << " - frequencyRange: ";
    streamEnumText(os, amp.frequencyRange);
}

template <class Entry>
void writeEntry(std::ostream& os, const Entry& entry)
{
    os << "present: " << (entry.present ? 1 : 0) << " - type: ";
    streamEnumText(os, entry.type);
}

/// "{" + the items written by `write`, separated by ", " + "}".
template <class Items, class Write>
void writeBraced(std::ostream& os, const Items& items, Write write)
{
    os << '{';
    // Empty before the first item and ", " from then on, so no comma leads or trails.
    const char* separator = "";
    for (const auto& item : items) {
        os << separator;
        write(item);
        separator = ", ";
    }
    os << '}';
}

template <class Table>
void writeTable(std::ostream& os, const Table& table)
{
    writeBraced(os, table, [&os](const auto& row) {
        writeBraced(os, row, [&os](const auto& entry) { writeEntry(os, entry); });
    });
}

} // namespace

std::ostream& operator<<(std::ostream& os, const PresentBoards& boards)
{
    os << "amps: ";
    writeTable(os, boards.amps);
    os << " - pabs: ";
    writeTable(os, boards.pabs);
    os << " - pds: ";
    writeTable(os, boards.pds);
    return os;
}

} // namespace businesslogic::vtx::hw

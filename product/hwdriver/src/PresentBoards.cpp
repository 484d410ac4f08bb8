#include "businesslogic/vtx/hw/PresentBoards.h"

#include <ostream>

#include "TarvelVop/detail/Enumeration.h"

namespace businesslogic::vtx::hw {

namespace {

using tarvel::vop::detail::streamEnumText;
using tarvel::vop::vtx::structs::PresentAmp;
using tarvel::vop::vtx::structs::PresentPab;
using tarvel::vop::vtx::structs::PresentPd;

void writeEntry(std::ostream& os, const PresentAmp& amp)
{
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

template <class Row>
void writeRow(std::ostream& os, const Row& row)
{
    os << '{';
    const char* separator = "";
    for (const auto& entry : row) {
        os << separator;
        writeEntry(os, entry);
        separator = ", ";
    }
    os << '}';
}

template <class Table>
void writeTable(std::ostream& os, const Table& table)
{
    os << '{';
    const char* separator = "";
    for (const auto& row : table) {
        os << separator;
        writeRow(os, row);
        separator = ", ";
    }
    os << '}';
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

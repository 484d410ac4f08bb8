#pragma once

#include <ostream>
#include <string>

#include "TarvelVop/converter/vtx/enums/LogbookEntryType.h"
#include "TarvelVop/converter/vtx/structs/LogbookEntry.h"
#include "lgb/code/Code.h"

namespace lgb {

/// A logbook entry made from a code: the code's type and number, unit and
/// device -1 (unset; the writer sets them after construction), generation
/// VTx930, empty texts.
struct Entry : public tarvel::vop::vtx::structs::LogbookEntry
{
    explicit Entry(const code::Code& code);
    /// As above; `text` becomes the parameter text of a numbered code and
    /// the description of a service code (number 0).
    Entry(const code::Code& code, const std::string& text);
};

/// True for an entry of a service code: the low 32 bits of its code are 0.
bool isServiceOnly(const tarvel::vop::vtx::structs::LogbookEntry& entry);

/// The mark that ends a description: "." for info entries, "!" for all
/// other types.
std::string descriptionEnd(tarvel::vop::vtx::enums::LogbookEntryType type);

/// The entry as one line for process logs: the code (its low 32 bits) as
/// code::operator<< writes it, " device=N" and " unit=N" when set, the
/// generation unless it is VTx930 (" Unknown", " VTA520", a bare blank for
/// a value without a name), the description in double quotes (not escaped)
/// and the parameter text, each after a blank when not empty:
/// E100 device=0 unit=1.
std::string entryStr(const tarvel::vop::vtx::structs::LogbookEntry& entry);

/// Logs entryStr(entry) with the tag "libKxVTxLogbook": info entries at
/// level info, warnings at warning, every other type at error.
void entryLog(const tarvel::vop::vtx::structs::LogbookEntry& entry);

/// Every field: "type: E - code: 100 - description:  - details: unit: 1 -
/// device: 0 - params:  - generation: VTx930". Call it as lgb::operator<<
/// for a plain LogbookEntry: argument-dependent lookup finds it only
/// through an Entry.
std::ostream& operator<<(std::ostream& out, const tarvel::vop::vtx::structs::LogbookEntry& entry);

} // namespace lgb

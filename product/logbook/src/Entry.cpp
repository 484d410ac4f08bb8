/*
 * Builds logbook entries from a code and writes them as text. The constructors put a text into
 * either the parameters or the description, depending on the code, and mark unit and device as
 * unset with -1. entryStr leaves out whatever still has its starting value, and entryLog sends
 * that short line to the log at a level chosen by the entry type. The stream operator writes the
 * fields unfiltered.
 */
#include "lgb/Entry.h"

#include <sstream>

#include "TarvelVop/detail/Enumeration.h"
#include "tarvel/system/Log.h"

#include "Tags.h"

namespace lgb {

namespace {

using tarvel::vop::vtx::enums::Generation;
using tarvel::vop::vtx::enums::LogbookEntryType;
using tarvel::vop::vtx::structs::LogbookEntry;

// Drops the upper 32 bits, so 0x100000003 becomes 3 and 0x100000000 becomes 0, which isServiceOnly
// then takes for a zero code.
std::uint32_t low32(std::uint64_t code)
{
    return static_cast<std::uint32_t>(code);
}

} // namespace

Entry::Entry(const code::Code& code)
    : LogbookEntry{
          .type = code.type(),
          .code = code.id(),
          .description = {},
          .details = {.unit = -1, .device = -1, .params = {}, .generation = Generation::VTx930},
      }
{
}

// With a code the text is kept as parameters for a later lookup of the wording; without one, the
// text itself is the description.
Entry::Entry(const code::Code& code, const std::string& text) : Entry(code)
{
    if (code.id() != 0) {
        details.params = text;
    } else {
        description = text;
    }
}

bool isServiceOnly(const LogbookEntry& entry)
{
    return low32(entry.code) == 0;
}

std::string descriptionEnd(LogbookEntryType type)
{
    return type == LogbookEntryType::info ? "." : "!";
}

std::string entryStr(const LogbookEntry& entry)
{
    std::ostringstream out;
    out << code::Code(low32(entry.code), entry.type);
    if (entry.details.device >= 0) {
        out << " device=" << entry.details.device;
    }
    if (entry.details.unit >= 0) {
        out << " unit=" << entry.details.unit;
    }
    // VTx930 is what the constructor sets, so it is left out as the normal case.
    if (entry.details.generation != Generation::VTx930) {
        // A value without a name writes nothing behind the blank.
        out << " ";
        tarvel::vop::detail::streamEnumText(out, entry.details.generation);
    }
    if (!entry.description.empty()) {
        out << " \"" << entry.description << "\"";
    }
    if (!entry.details.params.empty()) {
        out << " " << entry.details.params;
    }
    return out.str();
}

void entryLog(const LogbookEntry& entry)
{
    switch (entry.type) {
    case LogbookEntryType::info:
        TARVEL_LOG(info, kVTxTag, entryStr(entry));
        break;
    case LogbookEntryType::warning:
        TARVEL_LOG(warning, kVTxTag, entryStr(entry));
        break;
    // A type that is neither info nor warning is logged as an error, so an unexpected value still
    // shows up.
    default:
        TARVEL_LOG(error, kVTxTag, entryStr(entry));
        break;
    }
}

std::ostream& operator<<(std::ostream& out, const LogbookEntry& entry)
{
    out << "type: ";
    tarvel::vop::detail::streamEnumText(out, entry.type);
    out << " - code: " << entry.code << " - description: " << entry.description
        << " - details: unit: " << entry.details.unit << " - device: " << entry.details.device
        << " - params: " << entry.details.params << " - generation: ";
    return tarvel::vop::detail::streamEnumText(out, entry.details.generation);
}

} // namespace lgb

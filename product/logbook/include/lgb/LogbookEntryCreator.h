#pragma once

#include <string>

#include "TarvelVop/converter/vtx/logbook/Entry.h"
#include "TarvelVop/converter/vtx/structs/LogbookEntry.h"
#include "lgb/code/Code.h"

namespace lgb {

/// A stamped entry of all zero and empty fields (type info, code 0, unit
/// and device 0, generation Unknown) with the timestamp of now.
tarvel::vop::vtx::logbook::Entry createBaseEntry();

/// Stamps entries with the time of the call, ready for the logbook service.
/// Any thread.
class LogbookEntryCreator
{
public:
    LogbookEntryCreator() = delete;

    /// A copy of `entry` with the timestamp of now.
    static tarvel::vop::vtx::logbook::Entry create(const tarvel::vop::vtx::structs::LogbookEntry& entry);

    /// Entry(code, text) (`text` as its description, unit and device -1,
    /// generation VTx930) with the timestamp of now.
    static tarvel::vop::vtx::logbook::Entry createServiceOnly(const std::string& text,
                                                             const code::ServiceCode& code);
};

} // namespace lgb

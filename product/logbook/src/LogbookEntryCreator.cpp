/*
 * Wraps log entries in records stamped with the time of the call; both creators fill in the value
 * of the stamped but otherwise empty record that createBaseEntry returns.
 */
#include "lgb/LogbookEntryCreator.h"

#include "lgb/Entry.h"
#include "lgb/Timestamp.h"

namespace lgb {

tarvel::vop::vtx::logbook::Entry createBaseEntry()
{
    return {.value = {}, .timestamp = timestamp::now()};
}

tarvel::vop::vtx::logbook::Entry LogbookEntryCreator::create(const tarvel::vop::vtx::structs::LogbookEntry& entry)
{
    auto stamped = createBaseEntry();
    stamped.value = entry;
    return stamped;
}

tarvel::vop::vtx::logbook::Entry LogbookEntryCreator::createServiceOnly(const std::string& text,
                                                                        const code::ServiceCode& code)
{
    auto stamped = createBaseEntry();
    // Entry takes the code before the text, the reverse of this method's own order.
    stamped.value = Entry(code, text);
    return stamped;
}

} // namespace lgb

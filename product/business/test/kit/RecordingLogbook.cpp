/*
 * Collects the logbook entries written through its function set and answers the interlock query
 * with a flag the test sets. The functions capture this, so the object must outlive their users;
 * one mutex guards both entries and flag.
 */
#include "kit/RecordingLogbook.h"

namespace businesslogic::vtx::test {

RecordingLogbook::RecordingLogbook()
{
    m_functions.entryWriter = [this](lgb::Entry const& entry) {
        std::lock_guard lock(m_mutex);
        m_entries.push_back(entry);
    };
    m_functions.interlockOpenCheck = [this] {
        std::lock_guard lock(m_mutex);
        return m_interlockOpen;
    };
}

std::vector<lgb::Entry> RecordingLogbook::entries() const
{
    std::lock_guard lock(m_mutex);
    return m_entries;
}

std::vector<std::string> RecordingLogbook::texts() const
{
    std::vector<std::string> texts;
    // Works on the copy from entries(), so the formatting runs without the lock and a new entry
    // cannot disturb the loop.
    for (lgb::Entry const& entry : entries()) {
        texts.push_back(lgb::entryStr(entry));
    }
    return texts;
}

void RecordingLogbook::clear()
{
    std::lock_guard lock(m_mutex);
    m_entries.clear();
}

void RecordingLogbook::setInterlockOpen(bool open)
{
    std::lock_guard lock(m_mutex);
    m_interlockOpen = open;
}

} // namespace businesslogic::vtx::test

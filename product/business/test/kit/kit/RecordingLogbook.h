#pragma once

// A unit's logbook functions for tests of the objects that write through
// them (LgbIfInterlock, HwLogbook, the checks): every entry is recorded,
// the interlock state is set by the test.

#include <mutex>
#include <string>
#include <vector>

#include "helper/LgbIfInterlock.h"
#include "lgb/Entry.h"

namespace businesslogic::vtx::test {

/// Any thread. The functions refer to this object: it must outlive every
/// writer built on functions().
class RecordingLogbook
{
public:
    /// Interlock closed.
    RecordingLogbook();

    RecordingLogbook(RecordingLogbook const&) = delete;
    RecordingLogbook& operator=(RecordingLogbook const&) = delete;

    LgbIfInterlockFunctions const& functions() const { return m_functions; }

    /// The entries written so far, oldest first.
    std::vector<lgb::Entry> entries() const;
    /// The same as lgb::entryStr writes them: E82 {"bus":0,"module":2,...}.
    std::vector<std::string> texts() const;
    void clear();

    /// What the interlock query answers from now on.
    void setInterlockOpen(bool open);

private:
    // Guards m_entries and m_interlockOpen.
    mutable std::mutex m_mutex;
    std::vector<lgb::Entry> m_entries;
    bool m_interlockOpen = false;
    LgbIfInterlockFunctions m_functions;
};

} // namespace businesslogic::vtx::test

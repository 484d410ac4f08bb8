#pragma once

#include <vector>

#include "TarvelVop/converter/Logbook/Entry.h"
#include "TarvelVop/converter/common/structs/Timestamp.h"

namespace lgb {

/// A logbook's storage: a list of opaque value texts with their timestamps,
/// newest first, cut to maxEntries() elements. Knows nothing of logbook
/// codes or entry fields.
class IDatabase
{
public:
    virtual ~IDatabase() = default;

    /// The elements with list indices `from` to `until`, both included,
    /// index 0 the newest. `until` is an index, not a count: fetch(0, 9)
    /// asks for the ten newest. Empty when `from` > `until` or `from` lies
    /// beyond the list.
    virtual std::vector<tarvel::vop::Logbook::Entry> fetch(unsigned from, unsigned until) const = 0;

    /// Stores `value` as the newest element. An empty timestamp (both counts
    /// 0, empty offset) is replaced by the time of the call; any other is
    /// stored unchanged.
    virtual void add(const std::string& value, const tarvel::vop::common::structs::Timestamp& timestamp) = 0;

    /// Removes every element.
    virtual void clear() = 0;

    /// The number of elements the list keeps.
    virtual unsigned maxEntries() const = 0;
};

} // namespace lgb

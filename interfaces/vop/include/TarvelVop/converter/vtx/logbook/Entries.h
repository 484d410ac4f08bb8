#pragma once

#include <vector>

#include "TarvelVop/converter/vtx/logbook/Entry.h"

namespace tarvel::vop::vtx::logbook {

/// A list of stamped logbook entries, as the logbook service answers a fetch.
using Entries = std::vector<Entry>;

} // namespace tarvel::vop::vtx::logbook

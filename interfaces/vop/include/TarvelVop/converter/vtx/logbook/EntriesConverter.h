#pragma once

#include "TarvelVop/converter/vtx/logbook/Entries.h"
#include "TarvelVop/converter/vtx/logbook/EntryConverter.h"
#include "TarvelVop/detail/Converter.h"

namespace tarvel::vop::vtx::logbook {

/// Entries as a JSON array of stamped entry objects, `[]` when empty. Null
/// reads as an empty list; the first element that fails ends the reading
/// with its exception and no partial list is returned.
class EntriesConverter : public detail::VectorConverter<EntryConverter>
{
};

} // namespace tarvel::vop::vtx::logbook

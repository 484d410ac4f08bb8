#pragma once

#include "TarvelVop/converter/vtx/enums/LogbookEntryType.h"
#include "TarvelVop/detail/Converter.h"

namespace tarvel::vop::vtx::enums {

/// LogbookEntryType as its JSON text: "I", "W", "E".
TARVEL_VOP_ENUM_CONVERTER(LogbookEntryType)

} // namespace tarvel::vop::vtx::enums

#pragma once

#include "TarvelVop/detail/Enumeration.h"
#include "TarvelVop/detail/EnumerationTable.h"

namespace tarvel::vop::vtx::enums {

/// The kind of a logbook entry: information, warning or error (texts "I", "W", "E").
TARVEL_VOP_DEFINE_ENUM(LogbookEntryType, TARVEL_VOP_ENUM_vtx_enums_LogbookEntryType)

} // namespace tarvel::vop::vtx::enums

TARVEL_VOP_DEFINE_ENUM_TEXTS(tarvel::vop::vtx::enums::LogbookEntryType, TARVEL_VOP_ENUM_vtx_enums_LogbookEntryType)

#pragma once

#include "TarvelVop/detail/Enumeration.h"
#include "TarvelVop/detail/EnumerationTable.h"

namespace tarvel::vop::vtx::enums {

/// The frequency range (band) of an RF path, a limit table or an amplifier module.
TARVEL_VOP_DEFINE_ENUM(FreqRange, TARVEL_VOP_ENUM_vtx_enums_FreqRange)

} // namespace tarvel::vop::vtx::enums

TARVEL_VOP_DEFINE_ENUM_TEXTS(tarvel::vop::vtx::enums::FreqRange, TARVEL_VOP_ENUM_vtx_enums_FreqRange)

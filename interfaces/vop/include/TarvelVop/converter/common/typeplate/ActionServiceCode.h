#pragma once

#include "TarvelVop/detail/Enumeration.h"
#include "TarvelVop/detail/EnumerationTable.h"

namespace tarvel::vop::common::typeplate {

/// The action of a type-plate service code.
TARVEL_VOP_DEFINE_ENUM(ActionServiceCode, TARVEL_VOP_ENUM_common_typeplate_ActionServiceCode)

} // namespace tarvel::vop::common::typeplate

TARVEL_VOP_DEFINE_ENUM_TEXTS(tarvel::vop::common::typeplate::ActionServiceCode, TARVEL_VOP_ENUM_common_typeplate_ActionServiceCode)

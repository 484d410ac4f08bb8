#pragma once

#include "TarvelVop/converter/common/typeplate/ActionServiceCode.h"
#include "TarvelVop/detail/Converter.h"

namespace tarvel::vop::common::typeplate {

/// ActionServiceCode as its JSON text: "ServiceCircular", "PartiallyExecuted", "AllLikeAction2", "AllLikeAction2And3".
TARVEL_VOP_ENUM_CONVERTER(ActionServiceCode)

} // namespace tarvel::vop::common::typeplate

#pragma once

#include "TarvelVop/converter/vtx/arrays/VectorUnitConnection.h"
#include "TarvelVop/converter/vtx/structs/UnitConnectionConverter.h"
#include "TarvelVop/detail/Converter.h"

namespace tarvel::vop::vtx::arrays {

/// VectorUnitConnection as a JSON array of unit-connection objects.
class VectorUnitConnectionConverter : public detail::VectorConverter<structs::UnitConnectionConverter>
{
};

} // namespace tarvel::vop::vtx::arrays

#pragma once

#include "TarvelVop/converter/common/typeplate/ServiceCodeConverter.h"
#include "TarvelVop/converter/common/typeplate/ServiceCodeVector.h"
#include "TarvelVop/detail/Converter.h"

namespace tarvel::vop::common::typeplate {

/// ServiceCodeVector as a JSON array of service-code objects.
class ServiceCodeVectorConverter : public detail::VectorConverter<ServiceCodeConverter>
{
};

} // namespace tarvel::vop::common::typeplate

#pragma once

#include "TarvelVop/converter/vtx/arrays/VectorDeviceConfig.h"
#include "TarvelVop/converter/vtx/structs/DeviceConfigConverter.h"
#include "TarvelVop/detail/Converter.h"

namespace tarvel::vop::vtx::arrays {

/// VectorDeviceConfig as a JSON array of device-configuration objects.
class VectorDeviceConfigConverter : public detail::VectorConverter<structs::DeviceConfigConverter>
{
};

} // namespace tarvel::vop::vtx::arrays

#pragma once

#include <string>

#include "TarvelVop/converter/common/Tristate.h"
#include "TarvelVop/converter/vtx/enums/RfSampleType.h"
#include "TarvelVop/converter/vtx/enums/TypeDevice.h"
#include "tarvel/system/Signals.h"

namespace businesslogic::vtx {

/// The device's signals, published as the device-master nodes of the same
/// names; raised on the caller's thread.
struct DeviceMasterSignals
{
    /// Raised by Init.
    tarvel::system::signals::signal<tarvel::vop::vtx::enums::TypeDevice> type;
    /// Raised by InitNameOfType.
    tarvel::system::signals::signal<std::string> nameOfType;
    /// Not raised by the device master itself.
    tarvel::system::signals::signal<tarvel::vop::vtx::enums::RfSampleType> rfSampleType;
    tarvel::system::signals::signal<tarvel::vop::common::Tristate> state;
};

} // namespace businesslogic::vtx

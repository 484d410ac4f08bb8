#pragma once

#include <vector>

#include "TarvelVop/converter/common/Tristate.h"
#include "TarvelVop/converter/vtx/enums/RfSampleType.h"
#include "TarvelVop/converter/vtx/enums/StateMuteReady.h"
#include "TarvelVop/converter/vtx/enums/StateRfOperate.h"
#include "TarvelVop/converter/vtx/structs/DeviceAndNumber.h"
#include "tarvel/system/Signals.h"

namespace businesslogic::vtx {

/// The system's values, published by the business process as the nodes of
/// the same names of the interface "systemMaster". Raised on the thread of
/// the operation that changes them.
struct SystemMasterSignals
{
    /// Raised by no operation of the library.
    tarvel::system::signals::signal<tarvel::vop::common::Tristate> state;
    /// Every RF state assignment, changed or not.
    tarvel::system::signals::signal<tarvel::vop::vtx::enums::StateRfOperate> rfOperate;
    /// Every RF request (stored persistently by the adapter).
    tarvel::system::signals::signal<bool> lastRfOn;
    tarvel::system::signals::signal<tarvel::vop::vtx::enums::RfSampleType> rfSampleType;
    tarvel::system::signals::signal<unsigned long long> selectedRfPathGroup;
    /// (device index, group index within the device), raised by Init.
    tarvel::system::signals::signal<std::vector<tarvel::vop::vtx::structs::DeviceAndNumber>> presentRfPathGroups;
    /// (device index, path number), raised by Init.
    tarvel::system::signals::signal<std::vector<tarvel::vop::vtx::structs::DeviceAndNumber>> presentRfPaths;
    tarvel::system::signals::signal<tarvel::vop::vtx::enums::StateMuteReady> muteReady;
};

} // namespace businesslogic::vtx

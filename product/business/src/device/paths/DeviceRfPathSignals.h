#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "TarvelVop/converter/vtx/enums/OperatingClass.h"
#include "TarvelVop/converter/vtx/enums/OutputMode.h"
#include "TarvelVop/converter/vtx/structs/PathConfigAmp.h"
#include "TarvelVop/converter/vtx/structs/PathConfigPab.h"
#include "TarvelVop/converter/vtx/structs/PathConfigPd.h"
#include "TarvelVop/converter/vtx/structs/Power.h"
#include "TarvelVop/converter/vtx/structs/UnitBusModule.h"
#include "tarvel/system/Signals.h"

namespace businesslogic::vtx {

/// The observable signals and values of one RF path, each published by the
/// business process as the path node of the same name. Built empty: every
/// value holds its type's default (the powers 0 W and 0 dBm) until first
/// assigned. The values that assign always signal on every assignment;
/// vswr only when its text changes. Plain signals are raised on the
/// caller's thread; the values carry their own locks (see Value).
struct DeviceRfPathSignals
{
    template <typename T>
    using Always = tarvel::system::signals::Value<T, tarvel::system::signals::AssignAlways>;
    template <typename T>
    using Signal = tarvel::system::signals::signal<T>;
    using OutputMode = tarvel::vop::vtx::enums::OutputMode;
    using OperatingClass = tarvel::vop::vtx::enums::OperatingClass;

    DeviceRfPathSignals() = default;
    DeviceRfPathSignals(DeviceRfPathSignals const&) = delete;
    DeviceRfPathSignals& operator=(DeviceRfPathSignals const&) = delete;

    /// Raised by no operation of the path.
    Signal<bool> isDefault;
    Signal<bool> selected;
    /// In dB.
    Always<double> userGain;
    Always<double> userGainMin;
    Always<double> userGainMax;
    Signal<OutputMode> outputMode;
    Signal<OutputMode> outputModePreset1;
    Signal<OutputMode> outputModePreset2;
    Signal<OutputMode> outputModePreset3;
    Signal<OperatingClass> operatingClass;
    Signal<OperatingClass> operatingClassPreset1;
    Signal<OperatingClass> operatingClassPreset2;
    Signal<OperatingClass> operatingClassPreset3;
    /// The detector, amplifier and PAB tables, each as a whole.
    Signal<std::vector<tarvel::vop::vtx::structs::PathConfigPd>> pds;
    Signal<std::vector<tarvel::vop::vtx::structs::PathConfigAmp>> amps;
    Signal<std::vector<tarvel::vop::vtx::structs::PathConfigPab>> pabs;
    Signal<tarvel::vop::vtx::structs::Power> nomPower;
    Signal<std::uint64_t> nomPowerWattWithoutHighPowerOption;
    Signal<std::uint64_t> nomPowerWattWithHighPowerOption;
    Always<tarvel::vop::vtx::structs::Power> forwardPower;
    Always<tarvel::vop::vtx::structs::Power> reflectedPower;
    /// "2:1", "> 10:1" or "---".
    tarvel::system::signals::Value<std::string, tarvel::system::signals::AssignOnlyOnChange<2>> vswr;
    /// The detector that measures the path and the pre-amplifier whose gain
    /// is the path's user gain.
    Always<tarvel::vop::vtx::structs::UnitBusModule> activePd;
    Always<tarvel::vop::vtx::structs::UnitBusModule> activePreAmp;
};

} // namespace businesslogic::vtx

#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "TarvelVop/converter/vtx/enums/OperatingClass.h"
#include "TarvelVop/converter/vtx/enums/OutputMode.h"
#include "TarvelVop/converter/vtx/structs/BusPotiValue.h"
#include "TarvelVop/converter/vtx/structs/RfOnPreAmps.h"
#include "businesslogic/vtx/hw/BusModule.h"

namespace businesslogic::vtx {

/// The new generation's RF steps of one unit, as the device switches its RF
/// through unit 0: power supplies, main amplifiers, pre-amplifiers on, and
/// the same three off in reverse order. Each answers true on success; a
/// step blocks while the unit waits for its hardware. One step at a time
/// per object (the device holds its RF mutex for a whole sequence).
/// A step that fails with an exception answers false (logged, and the unit
/// in error as after any failed step; the argument-free step 2 sets none).
class IUnitRfOperate
{
public:
    using OperatingClass = tarvel::vop::vtx::enums::OperatingClass;
    using OutputMode = tarvel::vop::vtx::enums::OutputMode;
    using BusPotiValues = std::vector<tarvel::vop::vtx::structs::BusPotiValue>;
    /// The seven settings of each main amplifier of the RF path on this unit.
    using AmpValues = std::map<hw::BusModule, std::array<std::uint64_t, 7>>;
    /// The six potentiometer settings of each power detector of the path.
    using PdValues = std::map<hw::BusModule, std::array<std::uint64_t, 6>>;

    virtual ~IUnitRfOperate() = default;

    /// Power supplies on with the PAB potentiometer values.
    virtual bool onStep1(BusPotiValues const& values) = 0;
    /// Main amplifiers on for the class, the detectors set for the mode.
    virtual bool onStep2(OperatingClass operatingClass, OutputMode outputMode, AmpValues const& amps,
                         PdValues const& pds) = 0;
    /// The main-amplifier voltages alone (the calibration's part of step 2).
    virtual bool onStep2() = 0;
    /// Pre-amplifiers on with the path's active pre-amplifier and gains.
    virtual bool onStep3(tarvel::vop::vtx::structs::RfOnPreAmps const& preAmps) = 0;
    /// Pre-amplifiers, main amplifiers, power supplies off.
    virtual bool offStep1() = 0;
    virtual bool offStep2() = 0;
    virtual bool offStep3() = 0;
};

} // namespace businesslogic::vtx

#pragma once

#include <array>
#include <map>

#include "TarvelVop/converter/vtx/enums/OutputMode.h"
#include "businesslogic/vtx/hw/BusModule.h"

namespace businesslogic::vtx {

/// The power-detector part of the new generation's RF on sequence: each
/// detector named in the parameters gets the output mode and its
/// potentiometer values. The detectors write their own logbook entries.
///
/// Threads: the RF sequence's. Exceptions of a detector pass to the caller.
class IRfOperatePds
{
public:
    using OutputMode = tarvel::vop::vtx::enums::OutputMode;
    /// One detector's six potentiometer values.
    using PdValues = std::array<unsigned long long, 6>;
    /// The detectors' values by address, in key order.
    using PdConfigurations = std::map<hw::BusModule, PdValues>;

    struct OnStep2Par
    {
        OutputMode outputMode{};
        PdConfigurations pdConfigurations;

        friend bool operator==(OnStep2Par const&, OnStep2Par const&) = default;
    };

    virtual ~IRfOperatePds() = default;

    /// One task per entry, in key order: the detector at its address set;
    /// an address without a detector fails its task. True when every task
    /// succeeded.
    virtual bool onStep2(OnStep2Par const& parameters) = 0;
};

} // namespace businesslogic::vtx

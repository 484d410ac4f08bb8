/*
 * Connects a handler to block 0 of the unit's limits that writes the block's values into the
 * old-generation limits. The handler filters for the CDE range, copyCde maps array positions to
 * named limits, and low32 narrows each value on the way.
 */
#include "unit/limits/old/TemporaryLimitsAdapter.h"

#include <optional>

#include "unit/limits/ILimits.h"
#include "unit/limits/old/ILimitsOld.h"

namespace businesslogic::vtx {

namespace {

using tarvel::vop::vtx::enums::FreqRange;

// Drops the upper half of the value: 0x100000005 becomes 5.
unsigned low32(std::uint64_t value)
{
    return static_cast<unsigned>(value & 0xffffffffu);
}

/// Block positions as the CDE slot map gives them.
void copyCde(ILimits::Block const& block, ILimitsOld& limitsOld)
{
    auto const& currents = block.currents;
    auto const& temps = block.temps;
    // The indexes do not follow the order of the calls: 0 and 1 are Drv, 2 and 3 PreDrv, 4 and 5
    // Trans, each pair with the minimum first.
    limitsOld.Current(LimitCurrents::TransMinMainAmpCDE, low32(currents[4].value));
    limitsOld.Current(LimitCurrents::TransMaxMainAmpCDE, low32(currents[5].value));
    limitsOld.Current(LimitCurrents::DrvMinMainAmpCDE, low32(currents[0].value));
    limitsOld.Current(LimitCurrents::DrvMaxMainAmpCDE, low32(currents[1].value));
    limitsOld.Current(LimitCurrents::PreDrvMinMainAmpCDE, low32(currents[2].value));
    limitsOld.Current(LimitCurrents::PreDrvMaxMainAmpCDE, low32(currents[3].value));
    limitsOld.Temperature(LimitTemperatures::MaxPreAmpCDE, low32(temps[1].value));
    limitsOld.Temperature(LimitTemperatures::MaxMainAmpCDE, low32(temps[0].value));
}

} // namespace

TemporaryLimitsAdapter::TemporaryLimitsAdapter(ILimits const& limits, ILimitsOld& limitsOld)
{
    connect(
        limits.block(0),
        [&limitsOld](std::optional<ILimits::Block> const& block) {
            if (block && block->freqRange == FreqRange::CDE) {
                copyCde(*block, limitsOld);
            }
        },
        true);
}

} // namespace businesslogic::vtx

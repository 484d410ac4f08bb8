// The unit's summary states: a leaf whose summary follows only its own
// values.

#include "unit/UnitStates.h"

#include <optional>

#include <gtest/gtest.h>

namespace businesslogic::vtx::test {
namespace {

using tarvel::vop::common::Tristate;

TEST(UnitStates, InitComputesTheSumStateFromTheUnitsOwnValidityAlone)
{
    for (bool valid : {true, false}) {
        SCOPED_TRACE(valid);
        StatesSignals own;
        UnitStates states("unit.0", own);
        EXPECT_EQ(states.Name(), "unit.0.states");
        own.hwConfigValid = std::optional<bool>(valid);
        // A warning the unit assigned stands until the summary is computed.
        own.sumState = std::optional<Tristate>(Tristate::warning);
        states.Init();
        EXPECT_EQ(own.sumState.value(), std::optional<Tristate>(valid ? Tristate::okay : Tristate::fault));
        EXPECT_EQ(own.hwConfigValid.value(), std::optional<bool>(valid));
        own.hwConfigValid = std::optional<bool>(!valid);
        EXPECT_EQ(own.sumState.value(), std::optional<Tristate>(valid ? Tristate::fault : Tristate::okay))
            << "recomputed on every change of the own validity after Init";
    }
}

} // namespace
} // namespace businesslogic::vtx::test

#pragma once

// The FG unit on the unit rig for the new generation's fans: started, on
// the test clock, typed VTA930FG50 with both fans fitted; the unit
// hardware's power supply and amplifier modules over the rig's boards. The
// plant's tachometers follow the fans' supply and potentiometer.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TarvelVop/converter/vtx/enums/StateRfOperate.h"
#include "kit/LogLines.h"
#include "kit/ManualTime.h"
#include "rig/UnitRig.h"
#include "unit/hw/Pabs.h"
#include "unit/hw/amps/Amps.h"

namespace businesslogic::vtx::test {

class FgFansOnTheRig : public ::testing::Test
{
public:
    explicit FgFansOnTheRig(UnitRigOptions options = rigOptions("unit-fg"));

    /// Started and typed; supplies not on in standby; trace, logbook and
    /// the engine's command log empty.
    void SetUp() override;
    void TearDown() override;

    void rfState(tarvel::vop::vtx::enums::StateRfOperate state);
    /// The plant holds the tachometer of fan `fanNo` at `running` until
    /// released; delivered before this returns.
    void holdTacho(unsigned fanNo, bool running);
    void releaseTachos();
    /// Every hardware access the PAB at 0.0 was sent (the driver repeats a
    /// refused one).
    std::size_t pabAccesses();
    void clearPabAccesses();
    /// The relay of the PAB model at 0.0.
    bool pabRelay();
    /// A refusal of every hardware access of the PAB at 0.0, until cleared.
    void refusePab();
    void acceptPab();
    /// The unit's logbook as lgb::entryStr writes it.
    std::vector<std::string> entries() const;
    /// Those of the fans' codes only (W78, E79, E82).
    std::vector<std::string> fanEntries() const;
    /// The fan potentiometer values written to the driver, oldest first.
    std::vector<std::string> potiWrites();

    LogLines logs;
    ManualTime time;
    UnitRig rig;
    /// The unit hardware's modules, created by the rig's start.
    Pabs& pabs;
    Amps& amps;
};

} // namespace businesslogic::vtx::test

#pragma once

// A unit of the old generation for tests and benches of its periodic limit
// check without the simulator: the objects the check reaches through the
// unit, wired as the unit wires them.

#include <optional>

#include "TarvelVop/converter/vtx/enums/TypeUnit.h"
#include "kit/TestBusiness.h"
#include "kit/TestUnit.h"
#include "kit/TestUnitHw.h"
#include "unit/hw/HwOld.h"
#include "unit/hw/acb/Acb.h"
#include "unit/hw/pds/Pds.h"
#include "unit/limits/old/LimitsOld.h"

namespace businesslogic::vtx::test {

/// The ACB inputs' readings inside every limit of their checks: 35 'C and
/// the seven supplies at their nominal voltages.
void feedAcbInNominal(IAcbIn& in);

/// The test unit of `type` with its business and settings; a unit hardware
/// with the ACB module (no system master, the alarm pulse on the business's
/// stepped clock, the inputs fed nominal readings), an empty detector
/// collection and the old-generation hardware; and the unit's LimitsOld,
/// not initialised. The amplifiers are created in `hwOld` before
/// limitsOld->Init(business). The unit's logbook function is the test's.
/// Members in the unit's order: the hardware outlives the limits.
struct OldCheckUnit
{
    explicit OldCheckUnit(tarvel::vop::vtx::enums::TypeUnit type = tarvel::vop::vtx::enums::TypeUnit::VTA930CDE200);

    OldCheckUnit(OldCheckUnit const&) = delete;
    OldCheckUnit& operator=(OldCheckUnit const&) = delete;

    TestUnit unit;
    TestBusiness business{unit};
    TestUnitHw unitHw;
    Pds pds;
    std::optional<Acb> acb;
    HwOld hwOld;
    std::optional<LimitsOld> limitsOld;
};

} // namespace businesslogic::vtx::test

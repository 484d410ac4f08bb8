#pragma once

// A device of test units for the device layer's tests: unit 0 is a local
// test unit with its parts (step and calibration recorders, detectors,
// preamplifiers, a real old-generation hardware), the test business holds
// a real device master, and units 1 .. n are representatives made by the
// business's test unit factory. Every unit records into the business's
// unit call log.

#include <map>

#include "TarvelVop/converter/vtx/enums/TypeUnit.h"
#include "device/DeviceMaster.h"
#include "kit/TestBusiness.h"
#include "kit/TestUnit.h"
#include "kit/TestUnitHw.h"
#include "kit/TestUnitReq.h"

namespace businesslogic::vtx {
class IDeviceRfPath;
}

namespace businesslogic::vtx::test {

/// One test at a time; the units answer from any thread.
class TestDevice
{
public:
    /// Unit 0 of `type` and representatives for units 1 .. `extraUnits`.
    explicit TestDevice(tarvel::vop::vtx::enums::TypeUnit type = tarvel::vop::vtx::enums::TypeUnit::VTA930FG50,
                        unsigned extraUnits = 0);
    /// Destroys the device master before the units and their parts.
    ~TestDevice();

    TestDevice(TestDevice const&) = delete;
    TestDevice& operator=(TestDevice const&) = delete;

    DeviceMaster& master() { return business.GetDeviceMaster().value(); }
    UnitCallLog& log() { return business.unitCalls(); }
    /// The parts of unit `n` (0: the local unit's; those set by useParts;
    /// else the test representative's).
    TestUnitParts& parts(unsigned n);
    /// Unit `n`'s parts are `parts` (a unit of its own that a representative
    /// is bound to); they must outlive the device.
    void useParts(unsigned n, TestUnitParts& parts) { m_otherParts[n] = &parts; }
    /// The representative made last for unit `n` (n >= 1).
    TestUnitReq& unit(unsigned n) { return business.unitFactory().last(n); }
    /// Gives `path` the default configuration of unit 0's type (range and
    /// modules of every unit), every unit test detectors at the path's
    /// detector slots, and the device's active pre-amplifier: a test
    /// preamplifier of its unit (new generation) or a representative in its
    /// unit's old-generation hardware (CDE and DE). The units must exist.
    void equip(IDeviceRfPath& path);
    /// Re-creates the device master in the business (as the business
    /// object does) with representatives for units 1 .. `extraUnits`.
    DeviceMaster& recreate(unsigned extraUnits = 0);

    TestUnit unit0;
    TestUnitHw hw0;
    TestBusiness business{unit0};
    TestUnitParts parts0{business.unitCalls(), 0};

private:
    std::map<unsigned, TestUnitParts*> m_otherParts;
};

} // namespace businesslogic::vtx::test

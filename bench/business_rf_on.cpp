// RF on/off cycles of a device through DeviceMaster::SetRfOn with test
// units that answer at once, in both modes: unit 0 alone (an FG device)
// and every unit at the same time (a three-unit CDE device, one task per
// unit and step). Next to each, a raw baseline measured in the same run:
// the same six unit steps with the same data called directly. Prints the
// times per cycle and their ratios; the device layer's share (the path's
// data, the tasks, the unwinding checks) is the difference.

#include <cstdio>
#include <functional>
#include <vector>

#include "device/DeviceMaster.h"
#include "device/paths/IDeviceRfPath.h"
#include "device/paths/IDeviceRfPathAmps.h"
#include "device/paths/IDeviceRfPathPds.h"
#include "device/paths/IRfPathBaseCollection.h"
#include "device/paths/PathOperations.h"
#include "device/paths/RfPaths.h"
#include "BenchTiming.h"
#include "kit/TestDevice.h"

namespace {

using namespace businesslogic::vtx;
using namespace businesslogic::vtx::test;
using tarvel::vop::vtx::enums::TypeUnit;

using kx::bench::microsecondsPerRun;

IDeviceRfPath& selectedPath(TestDevice& device)
{
    auto& path = *device.master().PathCreate(0);
    device.equip(path);
    path.Init(device.master().Type());
    path.Select(true);
    return path;
}

struct Figures
{
    double cycleUs;
    double rawUs;
    bool ok;
};

Figures singleUnit(int runs)
{
    TestDevice device(TypeUnit::VTA930FG50);
    auto& path = selectedPath(device);
    auto& steps = device.parts0.rfOperate;
    bool ok = true;
    auto const cycle = [&] {
        ok = device.master().SetRfOn(true) && ok;
        ok = device.master().SetRfOn(false) && ok;
        device.log().clear();
    };
    auto const raw = [&] {
        ok = steps.onStep1(PabPotiValues(path, 0)) && ok;
        ok = steps.onStep2(path.GetOperatingClass(), path.GetOutputMode(), path.amps().get(0), path.pds().get(0)) && ok;
        ok = steps.onStep3(PathOperations(path).GetRfOnPreAmps(0)) && ok;
        ok = steps.offStep1() && steps.offStep2() && steps.offStep3() && ok;
        device.log().clear();
    };
    microsecondsPerRun(runs / 10, cycle);
    return {microsecondsPerRun(runs, cycle), microsecondsPerRun(runs, raw), ok};
}

Figures allUnits(int runs)
{
    TestDevice device(TypeUnit::VTA930CDE400, 2);
    auto& path = selectedPath(device);
    bool ok = true;
    auto const cycle = [&] {
        ok = device.master().SetRfOn(true) && ok;
        ok = device.master().SetRfOn(false) && ok;
        device.log().clear();
    };
    auto const raw = [&] {
        for (unsigned unit = 0; unit < 3; ++unit) {
            auto& steps = device.parts(unit).rfOperateOld;
            UnitRfOperateBase::AmpConfigs amps;
            for (auto const& [slot, values] : path.amps().get(unit)) {
                amps.push_back({slot.bus, slot.module, values});
            }
            UnitRfOperateBase::PdConfigs pds;
            for (auto const& [slot, values] : path.pds().get(unit)) {
                pds.push_back({slot.bus, slot.module, values});
            }
            ok = steps.RfOnPowerSupplies(PabPotiValues(path, unit)) && ok;
            ok = steps.RfOnMainAmps(path.GetOperatingClass(), path.GetOutputMode(), amps, pds) && ok;
            ok = steps.RfOnPreAmps(PathOperations(path).GetRfOnPreAmps(unit)) && ok;
            ok = steps.RfOffPreAmps() && steps.RfOffMainAmps() && steps.RfOffPowerSupplies() && ok;
        }
        device.log().clear();
    };
    microsecondsPerRun(runs / 10, cycle);
    return {microsecondsPerRun(runs, cycle), microsecondsPerRun(runs, raw), ok};
}

} // namespace

int main()
{
    auto const single = singleUnit(5000);
    auto const all = allUnits(500);
    if (!single.ok || !all.ok) {
        std::printf("business_rf_on: a step failed\n");
        return 1;
    }
    std::printf("RF on/off cycle, unit 0 alone (FG): %.2f us\n", single.cycleUs);
    std::printf("raw baseline, its six steps called directly: %.2f us\n", single.rawUs);
    std::printf("ratio: %.1f\n", single.cycleUs / single.rawUs);
    std::printf("RF on/off cycle, three units at once (CDE, one task per unit and step): %.2f us\n", all.cycleUs);
    std::printf("raw baseline, the six steps of the three units called directly: %.2f us\n", all.rawUs);
    std::printf("ratio: %.1f\n", all.cycleUs / all.rawUs);
    return 0;
}

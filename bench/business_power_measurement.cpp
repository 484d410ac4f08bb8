// One run of the device's power measurement over 32 RF paths of which one
// is selected and in RF operation (its detector's readings converted to
// watts, its VSWR derived and the three values published), next to a raw
// baseline measured in the same run: the conversions and the VSWR of one
// path computed directly. Prints both per run and their ratio; the target
// is a run below 100 us per selected path, so that every probe reading of
// the detectors' receive thread is handled long before the next.

#include <cmath>
#include <cstdio>
#include <string>

#include "device/DeviceMaster.h"
#include "device/PowerMeasurement.h"
#include "device/paths/DeviceRfPathSignals.h"
#include "device/paths/IDeviceRfPath.h"
#include "device/paths/IDeviceRfPathPds.h"
#include "device/paths/IRfPathBaseCollection.h"
#include "BenchTiming.h"
#include "kit/TestDevice.h"
#include "tarvel/system/UnitConverter.h"

namespace {

using namespace businesslogic::vtx;

using kx::bench::microsecondsPerRun;

/// What a run computes for one path, written out.
std::string rawPath(double forwardDbm, double reflectedDbm)
{
    if (reflectedDbm > forwardDbm) {
        reflectedDbm = forwardDbm;
    }
    auto const forwardW = static_cast<double>(static_cast<unsigned long long>(
        tarvel::unitconverter::dBmToWatt(forwardDbm, 0)));
    auto const reflectedW = static_cast<double>(static_cast<unsigned long long>(
        tarvel::unitconverter::dBmToWatt(reflectedDbm, 0)));
    double const sf = std::sqrt(forwardW);
    double const sr = std::sqrt(reflectedW);
    if (sf > sr && forwardDbm >= 35.0) {
        return getVswrStr(roundToOneDigit0p5Steps((sf + sr) / (sf - sr)));
    }
    return "---";
}

} // namespace

int main()
{
    using namespace businesslogic::vtx::test;
    TestDevice device(tarvel::vop::vtx::enums::TypeUnit::VTA930FG50);
    auto& master = device.master();
    constexpr unsigned pathCount = 32;
    constexpr unsigned selectedPath = 5;
    auto& pd = device.parts0.pds.add({1, 0}, tarvel::vop::vtx::enums::PdType::fg);
    for (unsigned n = 0; n < pathCount; ++n) {
        auto* path = master.PathCreate(n);
        path->pds().add({0, 1, 0}, tarvel::vop::vtx::enums::PdType::fg);
        path->GetSignals().activePd = tarvel::vop::vtx::structs::UnitBusModule{0, 1, 0};
    }
    master.Paths().get(selectedPath)->Select(true);
    device.unit0.RfOperateState(tarvel::vop::vtx::enums::StateRfOperate::on);
    master.Init();
    pd.setPowers(40.0, 30.0);

    auto& measurement = master.PowerMeasurementGet();
    auto const& signals = master.Paths().get(selectedPath)->GetSignals();
    constexpr int warmUp = 200;
    constexpr int runs = 5000;
    microsecondsPerRun(warmUp, [&] { measurement.executeAllPaths(); });
    double const runUs = microsecondsPerRun(runs, [&] { measurement.executeAllPaths(); });
    std::string text;
    // The baseline is short: more runs for a stable figure.
    double const rawUs = microsecondsPerRun(runs * 100, [&] { text = rawPath(40.0, 30.0); });
    if (signals.vswr.value() != "2:1" || text != "2:1" || signals.forwardPower.value().watt != 10) {
        std::printf("business_power_measurement: wrong results (run %s, raw %s)\n", signals.vswr.value().c_str(),
                    text.c_str());
        return 1;
    }
    std::printf("power measurement run, %u paths, 1 selected: %.2f us\n", pathCount, runUs);
    std::printf("raw baseline, one path's watts and VSWR computed directly: %.3f us\n", rawUs);
    std::printf("ratio run / raw: %.0f\n", runUs / rawUs);
    std::printf("target: below 100 us per selected path: %s\n", runUs < 100.0 ? "met" : "NOT met");
    return runUs < 100.0 ? 0 : 1;
}

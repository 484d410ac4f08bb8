// unit_fans: one cycle of the new generation's assembled fans manager of
// the FG unit (one main amplifier, one preamplifier, PAB 0) over the unit
// rig's boards on the in-process simulator, on the test clock: both fans
// fitted and turning for 10 s, fan-control mode 1. With RF on the cycle
// supervises the fans and sets the speed from the modules' temperatures
// (the potentiometer unchanged, as in steady operation); with RF off it
// also switches the PAB relay, one driver command per cycle (mode 2).
// Raw baseline in the same run: the same reads (RF state, interlock,
// settings, fan potentiometer and last switching, fitted fans and
// tachometers, the modules' temperatures) and one potentiometer
// comparison, without the manager, helper, table or texts; for RF off
// also the relay command straight to the driver's board.
// Target: a cycle below 0.5 ms.
//
//     unit_fans [cycles]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <variant>

#include "BenchSupport.h"
#include "BenchTiming.h"
#include "businesslogic/vtx/MonotonicClock.h"
#include "businesslogic/vtx/hw/IHardware.h"
#include "businesslogic/vtx/hw/pab/IPab.h"
#include "businesslogic/vtx/hw/pab/IPabs.h"
#include "kit/TestBusiness.h"
#include "kit/TestSettings.h"
#include "kit/TestUnit.h"
#include "rig/UnitRig.h"
#include "tarvel/system/Log.h"
#include "unit/fans/FansManagerWrapped.h"
#include "unit/hw/AcbIn.h"
#include "unit/hw/AcbOut.h"
#include "unit/hw/Pabs.h"
#include "unit/hw/amps/Amps.h"
#include "unit/hw/amps/IAmpMain.h"
#include "unit/hw/amps/IAmpPre.h"

using namespace std::chrono_literals;
namespace bl = businesslogic::vtx;
namespace hw = businesslogic::vtx::hw;
using kx::bench::microsecondsPerRun;
using tarvel::vop::vtx::enums::StateRfOperate;

namespace {

/// The raw reads of one cycle and the potentiometer comparison; the sum
/// keeps the compiler from dropping them.
struct RawCycle
{
    bl::test::TestUnit& unit;
    bl::test::TestSettings const& settings;
    bl::AcbIn const& acbIn;
    bl::AcbOut const& acbOut;
    bl::Amps& amps;
    double sink = 0.0;

    void operator()()
    {
        double value = unit.RfOperateState() == StateRfOperate::on ? 1.0 : 0.0;
        value += unit.isInterlockOpen() ? 1.0 : 0.0;
        value += settings.GetFanCtrlAndChkActive() && settings.GetFanCtrlMode1() ? 1.0 : 0.0;
        value += acbOut.AreFansOff() ? 1.0 : 0.0;
        value += static_cast<double>((bl::monotonicNow() - acbOut.TimePointOfLastFanOnOff()).count() > 0);
        value += (unit.HasFan0() && acbIn.TachoFan0() ? 1.0 : 0.0) + (unit.HasFan1() && acbIn.TachoFan1() ? 1.0 : 0.0);
        double highest = 0.0;
        double average = 0.0;
        for (bl::IAmpMain* const main : amps.getMains()) {
            highest = std::max(highest, main->temperatureMax());
            average += main->temperatureAverage();
        }
        for (bl::IAmpPre* const pre : amps.getPres()) {
            highest = std::max(highest, pre->temperatureMax());
            average += pre->temperatureAverage();
        }
        auto const poti = static_cast<unsigned>(std::clamp(1023.0 - (average * 1.5 - 20.0) * 10.23, 0.0, 1023.0));
        value += poti != acbOut.PotiFan() ? 1.0 : 0.0;
        sink += value + highest;
    }
};

} // namespace

int main(int argc, char** argv)
{
    int const cycles = argc > 1 ? std::max(10, std::atoi(argv[1])) : 2000;
    try {
        kxmbsim::bench::binaryDir();
        tarvel::system::log::detail::setLogLevel(tarvel::system::log::detail::logLevel::warning);
        bl::test::UnitRigOptions options;
        options.scenarioName = "unit-fg";
        bl::test::UnitRig rig(options);
        if (!rig.start()) {
            throw std::runtime_error("the hardware model did not initialise");
        }
        bl::test::TestUnit& unit = rig.unit();
        unit.InitType(tarvel::vop::vtx::enums::TypeUnit::VTA930FG50);
        unit.setHasFans(true, true);
        bl::test::TestSettings& settings = rig.business().settings();
        settings.psOnInStandbyValue = false;
        // Mode 2 would stop the fans at the plant's temperatures.
        settings.fanCtrlMode1 = true;
        // The unit hardware's modules over the rig's boards.
        bl::Pabs& pabs = rig.pabs();
        bl::Amps& amps = rig.amps();
        if (pabs.get().size() != 1 || amps.getMains().size() != 1 || amps.getPres().size() != 1) {
            throw std::runtime_error("the FG unit's modules were not built");
        }
        bl::FansManagerWrapped fans(unit, rig.acbIn(), rig.acbOut(), amps, pabs, settings);

        // The fans on and turning for longer than the supervision waits.
        unit.RfOperateState(StateRfOperate::on);
        fans.manage();
        rig.sleep(10s);
        fans.manage();
        rig.sleep(1s);
        fans.manage();
        if (!rig.acbIn().TachoFan0() || !rig.acbIn().TachoFan1() || rig.acbOut().AreFansOff()) {
            throw std::runtime_error("the fans do not turn");
        }
        unsigned const poti = rig.acbOut().PotiFan();
        RawCycle raw{unit, settings, rig.acbIn(), rig.acbOut(), amps};

        microsecondsPerRun(cycles / 10, [&] { fans.manage(); });
        double const onUs = microsecondsPerRun(cycles, [&] { fans.manage(); });
        // The baseline is short: more runs for a stable figure.
        double const rawOnUs = microsecondsPerRun(cycles * 10, raw);
        if (rig.acbOut().PotiFan() != poti || !rig.logbook().empty()) {
            throw std::runtime_error("the RF-on cycles changed the speed or wrote the logbook");
        }

        // Mode 2 for RF off: mode 1 would take the test clock, which stands
        // still here, for the millisecond after the switching and cool on.
        settings.fanCtrlMode1 = false;
        unit.RfOperateState(StateRfOperate::off);
        fans.manage();
        int const offCycles = std::max(10, cycles / 10);
        double const offUs = microsecondsPerRun(offCycles, [&] { fans.manage(); });
        auto* const board = std::get<hw::IPabLambda*>(rig.hardware().pabs().get(hw::BusModule{0, 0}));
        bool relayOk = true;
        double const rawOffUs = microsecondsPerRun(offCycles, [&] {
            raw();
            relayOk = board->out().relayOn(false) && relayOk;
        });
        if (!relayOk || !rig.logbook().empty() || !rig.acbOut().AreFansOff()) {
            throw std::runtime_error("the RF-off cycles did not run clean");
        }

        std::printf("unit_fans: FansManagerWrapped::manage of the FG unit on the rig, mean of %d cycles\n", cycles);
        std::printf("  RF on  (supervision, mode 1):  %8.2f us   raw reads %8.3f us   ratio %6.1f\n", onUs, rawOnUs,
                    onUs / rawOnUs);
        std::printf("  RF off (+ PAB relay, %d):      %8.2f us   raw + relay %8.2f us   ratio %6.1f\n", offCycles,
                    offUs, rawOffUs, offUs / rawOffUs);
        bool const met = onUs < 500.0 && offUs < 500.0;
        std::printf("  target: a cycle below 500 us: %s\n", met ? "met" : "NOT MET");
        return met ? 0 : 1;
    } catch (std::exception const& e) {
        std::fprintf(stderr, "unit_fans failed: %s\n", e.what());
        return 1;
    }
}

// unit_rf_new: the new generation's RF on and RF off of the FG unit (main
// amplifier 3.0, preamplifier 3.1, detector 1.0, PAB 0) on the unit rig's
// in-process simulator with an instant plant (every supply at its value as
// soon as it is switched), on the test clock: the business sequence with
// its checks, pauses and logbook, driven as the unit's RF operate object
// drives it. Raw baseline in the same run: the same board commands sent
// straight through the driver's boards, without the business objects,
// checks or pauses. Target: below 100 ms per RF on.
//
//     unit_rf_new [cycles]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include <json/json.h>

#include "BenchSupport.h"
#include "UnitRfBench.h"
#include "businesslogic/vtx/hw/IHardware.h"
#include "businesslogic/vtx/hw/acb/IAcb.h"
#include "businesslogic/vtx/hw/acb/IAcbOut.h"
#include "businesslogic/vtx/hw/amps/IAmps.h"
#include "businesslogic/vtx/hw/amps/fg/IMainAmpFg.h"
#include "businesslogic/vtx/hw/amps/fg/IPreAmpFg.h"
#include "businesslogic/vtx/hw/pab/IPab.h"
#include "businesslogic/vtx/hw/pab/IPabs.h"
#include "businesslogic/vtx/hw/pd/IPdFgOut.h"
#include "businesslogic/vtx/hw/pd/IPds.h"
#include "businesslogic/vtx/hw/pd/Pd.h"
#include "kit/TestUnit.h"
#include "kxmbsim/Scenario.h"
#include "rig/RfNewOwner.h"
#include "rig/UnitRig.h"
#include "tarvel/system/Log.h"
#include "unit/hw/AcbIn.h"

using namespace kxmbsim::bench;
using namespace std::chrono_literals;
namespace hw = businesslogic::vtx::hw;
namespace bl = businesslogic::vtx;
using tarvel::vop::vtx::enums::OpStateAmpOut;

namespace {

Json::Value output(char const* board, unsigned index)
{
    Json::Value out(Json::objectValue);
    out["board"] = board;
    out["output"] = "gpio";
    out["index"] = index;
    return out;
}

/// A rule of the FG unit's Vdd: with the relay and the drain switch on,
/// unless `unlessBoard`'s Vdd switch is set, at once either way.
Json::Value vddRule(char const* board, char const* channel, double on, char const* unlessBoard)
{
    Json::Value rule(Json::objectValue);
    rule["when"].append(output("pab 0", 2));
    rule["when"].append(output("pab 0", 0));
    rule["unless"].append(output(unlessBoard, 0));
    rule["board"] = board;
    rule["table"] = "adc";
    rule["channel"] = channel;
    rule["on"] = on;
    rule["off"] = 0.0;
    return rule;
}

/// The FG unit whose plant answers at once: the supplies without their
/// delay, Vdd without its switching and discharge times.
std::shared_ptr<kxmbsim::Scenario> instantFgUnit()
{
    auto scenario = std::make_shared<kxmbsim::Scenario>(bl::test::rigScenario("unit-fg"));
    Json::Value plant;
    std::istringstream(scenario->plant.value()) >> plant;
    plant["options"]["supplyDelayMs"] = 0;
    plant["rules"].append(vddRule("amp 3.0", "VDD_MON", 28.0, "amp 3.0"));
    plant["rules"].append(vddRule("amp 3.0", "VDD_SW_MON", 27.9, "amp 3.0"));
    plant["rules"].append(vddRule("amp 3.0", "V_PRE_MON", 15.0, "amp 3.0"));
    plant["rules"].append(vddRule("amp 3.1", "PRE_VDD_MON", 28.0, "amp 3.0"));
    Json::Value supplied(Json::objectValue);
    supplied["when"].append(output("pab 0", 2));
    supplied["board"] = "amp 3.1";
    supplied["table"] = "adc";
    supplied["channel"] = "PRE_VDD_MON";
    supplied["on"] = 22.0;
    supplied["off"] = 0.0;
    plant["rules"].append(supplied);
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    scenario->plant = Json::writeString(writer, plant);
    return scenario;
}

/// The driver's boards of the FG unit.
struct Boards
{
    explicit Boards(hw::IHardware& hardware) : acb(hardware.acb().out())
    {
        main = &std::get<std::reference_wrapper<hw::IMainAmpFg>>(hardware.amps().mainAmps().front()).get();
        pre = &std::get<std::reference_wrapper<hw::IPreAmpFg>>(hardware.amps().preAmps().front()).get();
        pab = &std::get<std::reference_wrapper<hw::IPabLambda>>(hardware.pabs().getPabs().front()).get();
        pd = std::get<hw::IPdFg*>(hardware.pds().get(hw::BusModule{1, 0}));
    }

    bool mutePorts(bool on)
    {
        bool ok = true;
        for (auto group : {hw::enums::TwoState::One, hw::enums::TwoState::Two}) {
            for (auto port : {hw::enums::ModulePort::ModulePort0, hw::enums::ModulePort::ModulePort1,
                              hw::enums::ModulePort::ModulePort2, hw::enums::ModulePort::ModulePort3}) {
                ok = acb.CntrMuteModuleport(group, port, on) && ok;
            }
        }
        return ok;
    }

    hw::IAcbOut& acb;
    hw::IMainAmpFg* main = nullptr;
    hw::IPreAmpFg* pre = nullptr;
    hw::IPabLambda* pab = nullptr;
    hw::IPdFg* pd = nullptr;
};

/// The commands of one RF on, in the sequence's order, straight to the
/// driver; true when every board took its command.
bool rawRfOn(Boards& b)
{
    using tarvel::vop::vtx::enums::fg::DacAmpMain;
    using tarvel::vop::vtx::enums::fg::DacAmpPre;
    using tarvel::vop::vtx::enums::fg::GpioAmpMain;
    using tarvel::vop::vtx::enums::fg::PotiAmpPre;
    using tarvel::vop::vtx::enums::fg::PotiPd;
    bool ok = b.mutePorts(false);
    ok = b.main->out().gpioSet(GpioAmpMain::zeroGate, false) && ok;
    ok = b.acb.PotiPs(hw::enums::TwoState::One, 895) && ok;
    ok = b.pab->out().relayOn(true) && ok;
    ok = b.pab->out().drainSwOn(true) && ok;
    ok = b.main->out().gpioSet(GpioAmpMain::vdd1Off, false) && ok;
    ok = b.acb.rfInhibit(false) && ok;
    ok = b.main->out().setBiasCurrents({2000, 2000, 2000, 2000, 2000, 2000}) && ok;
    ok = b.main->out().setBiasCurrentsDrvs({2000, 250}) && ok;
    ok = b.main->opState(OpStateAmpOut::standby) && ok;
    ok = b.acb.rfInhibit(true) && ok;
    ok = b.main->out().dacSet(DacAmpMain::tempTest, 2100) && ok;
    ok = b.pre->out().dacSet(DacAmpPre::odrRef, 2048) && ok;
    ok = b.pre->out().dacSet(DacAmpPre::tempRef, 1900) && ok;
    ok = b.pre->out().dacSet(DacAmpPre::dacVref, 4095) && ok;
    ok = b.pre->out().dacSet(DacAmpPre::dacVref, 4000) && ok;
    ok = b.pd->out().potiSet(PotiPd::vlPwrC, 110) && ok;
    ok = b.pd->out().potiSet(PotiPd::reflPwrC, 130) && ok;
    ok = b.main->out().dacSet(DacAmpMain::vGatePreDrv, 1200) && ok;
    ok = b.pre->out().potiSet(PotiAmpPre::vGateCha3024, 512) && ok;
    ok = b.pre->out().potiSet(PotiAmpPre::vGateHmc998, 600) && ok;
    ok = b.pre->out().potiSet(PotiAmpPre::vGateHmc994, 640) && ok;
    ok = b.main->opState(OpStateAmpOut::operate) && ok;
    ok = b.acb.ModuleportAmplOn(hw::enums::ModulePort::ModulePort3, true) && ok;
    ok = b.pre->initGain(-10.0) && ok;
    ok = b.pre->gain(5.0) && ok;
    ok = b.pre->opState(OpStateAmpOut::operate) && ok;
    ok = b.acb.OutputAux(hw::enums::OutputAux::Aux5, false) && ok;
    return ok;
}

/// The commands of one RF off, the same way.
bool rawRfOff(Boards& b)
{
    using tarvel::vop::vtx::enums::fg::DacAmpMain;
    using tarvel::vop::vtx::enums::fg::GpioAmpMain;
    bool ok = b.pre->opState(OpStateAmpOut::off);
    ok = b.acb.ModuleportAmplOn(hw::enums::ModulePort::ModulePort3, false) && ok;
    ok = b.mutePorts(false) && ok;
    ok = b.main->opState(OpStateAmpOut::off) && ok;
    ok = b.main->out().dacSet(DacAmpMain::vGatePreDrv, 0) && ok;
    ok = b.main->out().gpioSet(GpioAmpMain::vdd1Off, true) && ok;
    ok = b.pab->out().drainSwOn(false) && ok;
    ok = b.pab->out().relayOn(false) && ok;
    ok = b.main->out().gpioSet(GpioAmpMain::zeroGate, true) && ok;
    ok = b.acb.OutputAux(hw::enums::OutputAux::Aux5, true) && ok;
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    unsigned const cycles = argc > 1 ? static_cast<unsigned>(std::max(3, std::atoi(argv[1]))) : 20;
    try {
        binaryDir();
        tarvel::system::log::detail::setLogLevel(tarvel::system::log::detail::logLevel::warning);
        bl::test::UnitRigOptions options;
        options.scenario = instantFgUnit();
        bl::test::UnitRig rig(options);
        rig.unit().InitType(tarvel::vop::vtx::enums::TypeUnit::VTA930FG50);
        if (!rig.start()) {
            throw std::runtime_error("the hardware model did not initialise");
        }
        auto& in = rig.acbIn();
        rig.unit().setInterlockQuery([&in] { return in.InterlockOpen(); });
        auto const settings = bl::test::fgUnitSettings();
        bl::test::RfNewUnit unit(rig, settings);
        rig.sleep(100ms);

        auto const onSteps = unit.onSteps();
        auto const offSteps = unit.offSteps();
        auto const times = kx::bench::timeRfCycles(cycles, onSteps, offSteps);
        if (!rig.logbook().empty()) {
            throw std::runtime_error("the sequence wrote " + std::to_string(rig.logbook().size()) +
                                     " logbook entries on the instant plant");
        }

        Boards boards(rig.hardware());
        bool rawOk = true;
        auto const rawOn = kx::bench::timed(cycles, [&] { rawOk = rawRfOn(boards) && rawOk; });
        auto const rawOff = kx::bench::timed(cycles, [&] { rawOk = rawRfOff(boards) && rawOk; });
        if (!rawOk) {
            throw std::runtime_error("a board refused a raw command");
        }

        kx::bench::printRf("unit_rf_new", cycles, times, onSteps.size(), offSteps.size(), rawOn, rawOff);
        return 0;
    } catch (std::exception const& e) {
        std::fprintf(stderr, "unit_rf_new failed: %s\n", e.what());
        return 1;
    }
}

// unit_rf_old: the old generation's RF on and RF off of the CDE unit (two
// main amplifiers, one preamplifier, PAB 0) on the unit rig's in-process
// simulator with an instant plant (every supply at its value as soon as it
// is switched), on the test clock: the business sequence with its checks,
// pauses and logbook, driven as the unit's RF operate object drives it.
// Raw baseline in the same run: the same commands sent straight through the
// driver's boards, without the business objects, checks or pauses.
// Target: below 100 ms per RF on.
//
//     unit_rf_old [cycles]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include <json/json.h>

#include "BenchSupport.h"
#include "UnitRfBench.h"
#include "RfOperateOld.h"
#include "businesslogic/vtx/hw/IHardware.h"
#include "businesslogic/vtx/hw/acb/IAcb.h"
#include "businesslogic/vtx/hw/acb/IAcbOut.h"
#include "businesslogic/vtx/hw/amps/IAmps.h"
#include "businesslogic/vtx/hw/amps/cde/IMainAmpCde.h"
#include "businesslogic/vtx/hw/amps/cde/IPreAmpCde.h"
#include "businesslogic/vtx/hw/pab/IPab.h"
#include "businesslogic/vtx/hw/pab/IPabs.h"
#include "kit/TestUnit.h"
#include "kxmbsim/Scenario.h"
#include "rig/RfOldOwner.h"
#include "rig/UnitRig.h"
#include "tarvel/system/Log.h"
#include "unit/hw/AcbIn.h"
#include "unit/hw/AmpsOld.h"
#include "unit/hw/HwOld.h"
#include "unit/hw/old/AmpOld.h"

using namespace kxmbsim::bench;
using namespace std::chrono_literals;
namespace hw = businesslogic::vtx::hw;
namespace bl = businesslogic::vtx;
using tarvel::vop::vtx::enums::OpStateAmpOut;

namespace {

/// The CDE unit whose plant answers at once: no supply or rail delay.
std::shared_ptr<kxmbsim::Scenario> instantCdeUnit()
{
    // Builds a separate Scenario object from the rig's CDE scenario, so the zero delays set below
    // go into this run's own object.
    auto scenario = std::make_shared<kxmbsim::Scenario>(bl::test::rigScenario("unit-cde"));
    Json::Value plant;
    // The plant is held as JSON text, so it is parsed, changed and written back. jsoncpp's stream
    // operator throws on malformed text; main calls this function inside its try block, so a bad
    // plant ends the run with exit code 1.
    std::istringstream(scenario->plant.value()) >> plant;
    plant["options"]["supplyDelayMs"] = 0;
    // Every rule gets both delays, whether or not it named them before. Without a "rules" member
    // the loop runs zero times and only the supply delay above is changed.
    for (auto& rule : plant["rules"]) {
        rule["delayMs"] = 0;
        rule["offDelayMs"] = 0;
    }
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    scenario->plant = Json::writeString(writer, plant);
    return scenario;
}

/// The driver's boards of the CDE unit.
struct Boards
{
    // Boards owns nothing: it keeps a reference and plain pointers into the hardware model, so it
    // must not outlive the rig. main declares it after the rig, which destroys it first.
    explicit Boards(hw::IHardware& hardware) : acb(hardware.acb().out())
    {
        // std::get throws std::bad_variant_access when an amplifier is not of the CDE kind, so a
        // wrong unit type fails here, before any raw command is sent.
        for (auto& entry : hardware.amps().mainAmps()) {
            mains.push_back(&std::get<std::reference_wrapper<hw::IMainAmpCde>>(entry).get());
        }
        // Takes the first preamplifier and the first PAB. The hardware must have at least one of
        // each, since front() has no defined result on an empty container.
        pre = &std::get<std::reference_wrapper<hw::IPreAmpCde>>(hardware.amps().preAmps().front()).get();
        pab = &std::get<std::reference_wrapper<hw::IPabLambda>>(hardware.pabs().getPabs().front()).get();
    }

    /// `command` on every main amplifier; true when each took it.
    template <typename Command>
    bool eachMain(Command&& command)
    {
        // The command stands before `&& ok`, so a refusal does not stop the loop. If the first of
        // two amplifiers refuses, the second still gets its command and the result is false.
        bool ok = true;
        for (auto* main : mains) {
            ok = command(*main) && ok;
        }
        return ok;
    }

    hw::IAcbOut& acb;
    std::vector<hw::IMainAmpCde*> mains;
    hw::IPreAmpCde* pre = nullptr;
    hw::IPabLambda* pab = nullptr;
};

/// The commands of one RF on, in the sequence's order, straight to the
/// driver; true when every board took its command.
bool rawRfOn(Boards& b)
{
    using tarvel::vop::vtx::enums::cde::DacAmpPre;
    using tarvel::vop::vtx::enums::cde::GpioAmpMain;
    using tarvel::vop::vtx::enums::cde::PotiAmpMain;
    using tarvel::vop::vtx::enums::cde::PotiAmpPre;
    // A refusal is remembered but does not end the sequence: the later commands still go out, and
    // the caller sees one combined result. With two main amplifiers and no refusal this makes 39
    // driver calls, 14 for each main amplifier and 11 for the other boards.
    bool ok = true;
    auto const each = [&](auto&& command) { ok = b.eachMain(command) && ok; };
    each([](hw::IMainAmpCde& m) { return m.out().gpioSet(GpioAmpMain::onOffM6V, true); });
    each([](hw::IMainAmpCde& m) { return m.out().gpioSet(GpioAmpMain::onOffP6V, true); });
    ok = b.acb.PotiPs(hw::enums::TwoState::One, 895) && ok;
    ok = b.pab->out().relayOn(true) && ok;
    ok = b.pab->out().drainSwOn(true) && ok;
    // The pin is named for the off state, so false is the value for RF on; rawRfOff writes true to
    // the same pins.
    each([](hw::IMainAmpCde& m) { return m.out().gpioSet(GpioAmpMain::vdd1Off, false); });
    each([](hw::IMainAmpCde& m) { return m.out().gpioSet(GpioAmpMain::vdd2Off, false); });
    each([](hw::IMainAmpCde& m) { return m.out().setBiasCurrents({160, 160, 160, 160, 160, 160, 160, 160}); });
    each([](hw::IMainAmpCde& m) { return m.opState(OpStateAmpOut::standby); });
    each([](hw::IMainAmpCde& m) {
        // Within one amplifier the three writes are chained with &&, so a refused one skips the
        // rest for that amplifier. The other amplifiers still get theirs.
        return m.out().potiSet(PotiAmpMain::currDrain, 1023) && m.out().potiSet(PotiAmpMain::currGate, 1023) &&
               m.out().potiSet(PotiAmpMain::thrCntrl, 1023);
    });
    ok = b.pre->out().dacSet(DacAmpPre::thrPwrLim, 4095) && ok;
    ok = b.pre->out().potiSet(PotiAmpPre::thrCntrl, 300) && ok;
    // From here the same three potentiometers are written a second time, now with their final
    // values: 1023 becomes 600, 500 and 800. Both rounds are part of the measured work.
    each([](hw::IMainAmpCde& m) { return m.out().potiSet(PotiAmpMain::currDrain, 600); });
    each([](hw::IMainAmpCde& m) { return m.out().potiSet(PotiAmpMain::currGate, 500); });
    each([](hw::IMainAmpCde& m) { return m.out().potiSet(PotiAmpMain::thrCntrl, 800); });
    each([](hw::IMainAmpCde& m) { return m.out().potiSet(PotiAmpMain::voltPreDrv, 700); });
    ok = b.acb.ModuleportAmplOn(hw::enums::ModulePort::ModulePort0, true) && ok;
    each([](hw::IMainAmpCde& m) { return m.opState(OpStateAmpOut::operate); });
    // The preamplifier is initialised at -15.0 and goes to 3.0 only after the splitter and RfOff
    // calls, when the main amplifiers have already been sent to operate.
    ok = b.pre->initGain(-15.0) && ok;
    ok = b.pre->out().EnableSplitter(true) && ok;
    // The argument runs against the method's name: RF on passes true here, and rawRfOff passes
    // false.
    ok = b.pre->out().RfOff(true) && ok;
    ok = b.pre->gain(3.0) && ok;
    ok = b.pre->opState(OpStateAmpOut::operate) && ok;
    return ok;
}

/// The commands of one RF off, the same way.
bool rawRfOff(Boards& b)
{
    using tarvel::vop::vtx::enums::cde::DacAmpPre;
    using tarvel::vop::vtx::enums::cde::GpioAmpMain;
    using tarvel::vop::vtx::enums::cde::PotiAmpMain;
    bool ok = true;
    auto const each = [&](auto&& command) { ok = b.eachMain(command) && ok; };
    // Works from the preamplifier back to the supplies, roughly the reverse of rawRfOn, and also
    // carries on after a refusal. PotiPs and the PAB relay are not touched, so they stay as
    // rawRfOn left them.
    ok = b.pre->out().RfOff(false) && ok;
    ok = b.pre->out().EnableSplitter(false) && ok;
    ok = b.pre->out().dacSet(DacAmpPre::vAttCtrl, 4095) && ok;
    // Two groups of four ports give eight calls, which have no counterpart in rawRfOn.
    for (auto group : {hw::enums::TwoState::One, hw::enums::TwoState::Two}) {
        for (auto port : {hw::enums::ModulePort::ModulePort0, hw::enums::ModulePort::ModulePort1, hw::enums::ModulePort::ModulePort2,
                          hw::enums::ModulePort::ModulePort3}) {
            ok = b.acb.CntrMuteModuleport(group, port, false) && ok;
        }
    }
    each([](hw::IMainAmpCde& m) { return m.opState(OpStateAmpOut::off); });
    each([](hw::IMainAmpCde& m) { return m.out().potiSet(PotiAmpMain::voltPreDrv, 0); });
    ok = b.acb.ModuleportAmplOn(hw::enums::ModulePort::ModulePort0, false) && ok;
    each([](hw::IMainAmpCde& m) { return m.out().gpioSet(GpioAmpMain::vdd1Off, true); });
    each([](hw::IMainAmpCde& m) { return m.out().gpioSet(GpioAmpMain::vdd2Off, true); });
    ok = b.pab->out().drainSwOn(false) && ok;
    each([](hw::IMainAmpCde& m) { return m.out().gpioSet(GpioAmpMain::onOffP6V, false); });
    each([](hw::IMainAmpCde& m) { return m.out().gpioSet(GpioAmpMain::onOffM6V, false); });
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    // The minimum is applied before the cast, so a negative number cannot wrap to a huge count.
    // Without an argument 20 cycles run; "2", "-5" and text that is no number (atoi gives 0) all
    // become 3.
    unsigned const cycles = argc > 1 ? static_cast<unsigned>(std::max(3, std::atoi(argv[1]))) : 20;
    try {
        binaryDir();
        tarvel::system::log::detail::setLogLevel(tarvel::system::log::detail::logLevel::warning);
        bl::test::UnitRigOptions options;
        options.scenario = instantCdeUnit();
        bl::test::UnitRig rig(options);
        rig.unit().InitType(tarvel::vop::vtx::enums::TypeUnit::VTA930CDE200);
        if (!rig.start()) {
            throw std::runtime_error("the hardware model did not initialise");
        }
        auto& in = rig.acbIn();
        rig.unit().setInterlockQuery([&in] { return in.InterlockOpen(); });
        // Brings the main amplifiers to a known supply state before the first timed cycle; the
        // preamplifier is left alone.
        for (auto const& [address, amp] : rig.hwOld().GetAmps().Get()) {
            if (amp->IsTypeMain()) {
                amp->Vdd0Off(true);
                amp->Vdd1Off(true);
            }
        }
        rig.sleep(100ms);

        bl::RfOperateOld sequence(rig.unit());
        auto const settings = bl::test::cdeUnitSettings();
        // The step lists are built once, outside the timing, and reused for the cycles. They refer
        // to the sequence object, and their lengths are printed with the result.
        auto const onSteps = bl::test::rfOnSteps(sequence, rig.hwOld(), settings);
        auto const offSteps = bl::test::rfOffSteps(sequence);
        auto const times = kx::bench::timeRfCycles(cycles, onSteps, offSteps);
        // A logbook entry means the sequence reported something although the plant answers at
        // once. The times would then not describe an undisturbed run, so the bench fails before it
        // measures the baseline.
        if (!rig.logbook().empty()) {
            throw std::runtime_error("the sequence wrote " + std::to_string(rig.logbook().size()) +
                                     " logbook entries on the instant plant");
        }

        Boards boards(rig.hardware());
        bool rawOk = true;
        // The raw call stands before `&& rawOk`, so a refusal in one cycle does not shorten the
        // later ones. All RF on calls are finished before the RF off timing starts, and the result
        // of both is checked once afterwards.
        auto const rawOn = kx::bench::timed(cycles, [&] { rawOk = rawRfOn(boards) && rawOk; });
        auto const rawOff = kx::bench::timed(cycles, [&] { rawOk = rawRfOff(boards) && rawOk; });
        if (!rawOk) {
            throw std::runtime_error("a board refused a raw command");
        }

        kx::bench::printRf("unit_rf_old", cycles, times, onSteps.size(), offSteps.size(), rawOn, rawOff);
        return 0;
    } catch (std::exception const& e) {
        // The rig was built inside the try block, so it is already destroyed when this message is
        // written.
        std::fprintf(stderr, "unit_rf_old failed: %s\n", e.what());
        return 1;
    }
}

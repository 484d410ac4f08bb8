/*
 * Binds the driver's amplifier and PAB boards to the older business objects, in both directions.
 * The binding constructors walk the driver's boards, let the business side create an object for
 * each supported board's address, and connect the two. Readings are copied, posted as tasks and
 * handed to the object's slots, with a trace entry before each slot call. Commands run on the
 * caller's thread: the object calls a bound function, which asks the faults first, then the
 * driver, and traces the outcome. Boards, business objects, trace and faults are held by pointer
 * or reference and must outlive the tasks and functions using them.
 */
#include "rig/OldBinding.h"

#include <string>
#include <utility>
#include <variant>

#include "BindingParts.h"
#include "businesslogic/vtx/hw/amps/IAmps.h"
#include "businesslogic/vtx/hw/amps/cde/IMainAmpCde.h"
#include "businesslogic/vtx/hw/amps/cde/IPreAmpCde.h"
#include "businesslogic/vtx/hw/pab/IPab.h"
#include "businesslogic/vtx/hw/pab/IPabs.h"
#include "unit/hw/IAmpsOld.h"
#include "unit/hw/PabsOld.h"
#include "unit/hw/old/AmpOld.h"

namespace businesslogic::vtx::test {

namespace {

using binding::bound;
using binding::boundNullary;
using binding::connectNow;
using binding::low32;
using binding::text;
using binding::truncated;
using tarvel::vop::vtx::enums::OpStateAmpOut;
using tarvel::vop::vtx::enums::cde::DacAmpPre;
using tarvel::vop::vtx::enums::cde::GpioAmpMain;
using tarvel::vop::vtx::enums::cde::PotiAmpMain;
using tarvel::vop::vtx::enums::cde::PotiAmpPre;
using Currents = amp::Currents;

/// The board as the simulator names it.
std::string boardName(char const* kind, hw::BusModule const& address)
{
    // Only a PAB on module 0 goes without its module: bus 3 module 0 is "pab 3" and module 2 "pab
    // 3.2", while an amplifier at bus 3 module 0 is "amp 3.0".
    return std::string(kind) + " " + std::to_string(address.bus) +
           (std::string(kind) == "pab" && address.module == 0 ? "" : "." + std::to_string(address.module));
}

/// Makes the bound functions of one board: traced with the board, faulted
/// by the row "<board> <business name>".
class Binder
{
public:
    // Needed only while binding: the functions it makes carry their own copy of the board name and
    // refer to trace and faults directly.
    Binder(BindingTrace& trace, BindingFaults const& faults, std::string board)
        : m_trace(trace), m_faults(faults), m_board(std::move(board))
    {
    }

    template <typename Argument, typename Call>
    std::function<bool(Argument)> bind(char const* business, std::string driverName, Call call) const
    {
        // Faults go by the business name, the trace by the driver's. On board "amp 3.0" the
        // function "OpState" is faulted by the row "amp 3.0 OpState" and traced as "opState". When
        // the faults answer false, the driver is not called and "false" is traced.
        return bound<Argument>(m_trace, m_faults, m_board + " " + business, std::move(driverName), m_board, call);
    }

    template <typename Call>
    std::function<bool()> bindNullary(char const* business, std::string driverName, Call call) const
    {
        return boundNullary(m_trace, m_faults, m_board + " " + business, std::move(driverName), m_board, call);
    }

private:
    BindingTrace& m_trace;
    BindingFaults const& m_faults;
    std::string m_board;
};

/// Traces one slot call of `board` and makes it.
class Slots
{
public:
    // Copied into every posted task, so a task does not depend on the connecting function still
    // running. The amplifier itself is only referenced and must live until the worker has finished
    // its tasks.
    Slots(BindingTrace& trace, std::string board, IAmpOld& amp) : m_trace(trace), m_board(std::move(board)), m_amp(amp)
    {
    }

    template <typename Call>
    void operator()(char const* name, std::string argument, Call call) const
    {
        // Traced before the call, so a slot that throws still leaves its entry, and commands which
        // the slot triggers appear after it. The result column stays empty, since slots return
        // nothing that is traced.
        m_trace.add({name, std::move(argument), "", m_board});
        call(m_amp);
    }

private:
    BindingTrace& m_trace;
    std::string m_board;
    IAmpOld& m_amp;
};

/// Posts a copy of each value of `value` (the current one at once); the
/// task does nothing for an empty one, else `feed(slots, reading)`.
template <typename Value, typename Feed>
void postEach(tarvel::system::ConnectionGuard& connections, Value const& value, PostFunction const& post,
              Slots const& slots, Feed feed)
{
    // The reading is copied on the thread that delivers it because it may have changed by the time
    // the task runs. An empty reading is still posted but leaves no trace entry.
    connectNow(connections, value, [post, slots, feed](auto const& reading) {
        post([slots, feed, copy = reading] {
            if (copy) {
                feed(slots, *copy);
            }
        });
    });
}

// Binds a main amplifier board: first its readings to the slots, then the object's command
// functions to the driver.
void connectMain(tarvel::system::ConnectionGuard& connections, hw::IMainAmpCde& board, IAmpOld& amp,
                 PostFunction const& post, BindingTrace& trace, BindingFaults const& faults)
{
    std::string const name = boardName("amp", board.addr());
    Slots const slots(trace, name, amp);
    // One transistor reading becomes a fixed series of slot calls within one task: drain and gate
    // of each PA, both drivers, the pre-driver's current and voltage, and last the whole reading
    // through SlotTrans. The order of the trace entries follows from this.
    postEach(connections, board.in().transistor(), post, slots, [](Slots const& slot, auto const& t) {
        auto const drain = [&](Currents channel, double milliAmpere) {
            // The slot takes whole milliamperes, cut toward zero: 812.9 becomes 812, -0.7 becomes
            // 0 and NaN becomes 0. The trace shows the cut value, for PA 0 as "0, 812".
            int const whole = truncated<int>(milliAmpere);
            slot("SlotCurrDrain", text(unsigned(channel)) + ", " + text(whole),
                 [&](IAmpOld& a) { a.SlotCurrDrain(channel, whole); });
        };
        for (unsigned i = 0; i < t.pas.size(); ++i) {
            // Relies on the enumeration starting with the PAs in the order of the array; the
            // drivers and the pre-driver are named explicitly below.
            auto const channel = static_cast<Currents>(i);
            drain(channel, t.pas[i].drainCurr);
            // The gate current reaches the slot uncut. Only its trace text is rounded to six
            // significant digits, so 0.0123456789 is traced as 0.0123457.
            double const gate = t.pas[i].gate.current;
            slot("SlotCurrGate", text(i) + ", " + text(gate), [&](IAmpOld& a) { a.SlotCurrGate(channel, gate); });
        }
        drain(Currents::DRV0, t.drvs[0].drainCurr);
        drain(Currents::DRV1, t.drvs[1].drainCurr);
        drain(Currents::PRE_DRV, t.preDrv.drain.current);
        slot("SlotVdPreDrv", text(t.preDrv.drain.voltage), [&](IAmpOld& a) { a.SlotVdPreDrv(t.preDrv.drain.voltage); });
        slot("SlotTrans", "", [&](IAmpOld& a) { a.SlotTrans(t); });
    });
    postEach(connections, board.in().temp(), post, slots, [](Slots const& slot, auto const& t) {
        slot("SlotMainTemp", "", [&](IAmpOld& a) { a.SlotMainTemp(t); });
    });
    postEach(connections, board.in().volt(), post, slots, [](Slots const& slot, auto const& v) {
        slot("SlotP3V6", text(v.p3v6), [&](IAmpOld& a) { a.SlotP3V6(v.p3v6); });
        slot("SlotP6VInt", text(v.p6vInt), [&](IAmpOld& a) { a.SlotP6VInt(v.p6vInt); });
        slot("SlotP6VIntSwitched", text(v.p6vIntSwitched), [&](IAmpOld& a) { a.SlotP6VIntSwitched(v.p6vIntSwitched); });
        slot("SlotVdDrv", text(v.vdDrv), [&](IAmpOld& a) { a.SlotVdDrv(v.vdDrv); });
        slot("SlotVdd", text(v.vdd), [&](IAmpOld& a) { a.SlotVdd(v.vdd); });
        // The driver counts these two voltages from 1, the business side from 0, so vdd1 goes to
        // SlotVdd0 and vdd2 to SlotVdd1. Vdd0Off and Vdd1Off below are shifted the same way.
        slot("SlotVdd0", text(v.vdd1), [&](IAmpOld& a) { a.SlotVdd0(v.vdd1); });
        slot("SlotVdd1", text(v.vdd2), [&](IAmpOld& a) { a.SlotVdd1(v.vdd2); });
        slot("SlotM5V", text(v.m5vAdcMess), [&](IAmpOld& a) { a.SlotM5V(v.m5vAdcMess); });
    });

    // The bound functions outlive this call, so they capture the board's address by value. The
    // helper lambdas below capture by reference and are used only within this function.
    hw::IMainAmpCde* const b = &board;
    Binder const binder(trace, faults, name);
    // The line is part of the traced driver name, which keeps the different gpioSet calls of one
    // board apart; the fault row uses the business name instead.
    auto gpio = [&](char const* business, GpioAmpMain line) {
        return binder.bind<bool>(business, "gpioSet(" + text(line) + ")",
                                 [b, line](bool on) { return b->out().gpioSet(line, on); });
    };
    // The driver gets the low 32 bits, the trace the full argument: 4294967301 (0x100000005) is
    // traced as such but set as 5.
    auto poti = [&](char const* business, PotiAmpMain which) {
        return binder.bind<unsigned long long>(business, "potiSet(" + text(which) + ")", [b, which](unsigned long long v) {
            return b->out().potiSet(which, low32(v));
        });
    };
    // Same cut to 32 bits, but calling potiEepSet. The rows differ from those of `poti`, so a test
    // can let the plain setting succeed and the EEP one fail.
    auto potiEep = [&](char const* business, PotiAmpMain which) {
        return binder.bind<unsigned long long>(business, "potiEepSet(" + text(which) + ")",
                                               [b, which](unsigned long long v) {
                                                   return b->out().potiEepSet(which, low32(v));
                                               });
    };

    amp.OpState().func_ = binder.bind<OpStateAmpOut>("OpState", "opState",
                                                     [b](OpStateAmpOut state) { return b->opState(state); });
    // All currents go to the driver in one call, so they share one trace entry and one fault row.
    amp.SetFuncBiasCurrent(binder.bind<IAmpOld::BiasCurrents>(
        "BiasCurrent", "setBiasCurrents",
        [b](IAmpOld::BiasCurrents const& currents) { return b->out().setBiasCurrents(currents); }));
    amp.SetFuncVdd0Off(gpio("Vdd0Off", GpioAmpMain::vdd1Off));
    amp.SetFuncVdd1Off(gpio("Vdd1Off", GpioAmpMain::vdd2Off));
    amp.SetFuncOnOffM6V(gpio("OnOffM6V", GpioAmpMain::onOffM6V));
    amp.SetFuncOnOffP6V(gpio("OnOffP6V", GpioAmpMain::onOffP6V));
    amp.SetFuncPotiCurrDrain(poti("PotiCurrDrain", PotiAmpMain::currDrain));
    amp.SetFuncPotiCurrGate(poti("PotiCurrGate", PotiAmpMain::currGate));
    amp.SetFuncPotiVoltPreDrv(poti("PotiVoltPreDrv", PotiAmpMain::voltPreDrv));
    amp.SetFuncPotiThrCntrl(poti("PotiThrCntrl", PotiAmpMain::thrCntrl));
    // Three of the four poti functions have an EEP counterpart; the gate current has none.
    amp.SetFuncPotiEepCurrDrain(potiEep("PotiEepCurrDrain", PotiAmpMain::currDrain));
    amp.SetFuncPotiEepThrCntrl(potiEep("PotiEepThrCntrl", PotiAmpMain::thrCntrl));
    amp.SetFuncPotiEepVoltPreDrv(potiEep("PotiEepVoltPreDrv", PotiAmpMain::voltPreDrv));
}

// Binds a preamplifier board in the same two steps as connectMain. Several slots, such as SlotVdd
// and SlotP3V6, are fed by both kinds of board; in the trace the board name tells them apart.
void connectPre(tarvel::system::ConnectionGuard& connections, hw::IPreAmpCde& board, IAmpOld& amp,
                PostFunction const& post, BindingTrace& trace, BindingFaults const& faults)
{
    std::string const name = boardName("amp", board.addr());
    Slots const slots(trace, name, amp);
    postEach(connections, board.in().gpio(), post, slots, [](Slots const& slot, auto const& g) {
        slot("SlotGpio", "", [&](IAmpOld& a) { a.SlotGpio(g); });
    });
    postEach(connections, board.in().temp(), post, slots, [](Slots const& slot, auto const& t) {
        slot("SlotPreTemp", "", [&](IAmpOld& a) { a.SlotPreTemp(t); });
    });
    postEach(connections, board.in().volt(), post, slots, [](Slots const& slot, auto const& v) {
        slot("SlotP5V25", text(v.p5v25), [&](IAmpOld& a) { a.SlotP5V25(v.p5v25); });
        // The preamplifier's own m5v and vddInt feed the slots that a main amplifier feeds from
        // m5vAdcMess and vdd.
        slot("SlotM5V", text(v.m5v), [&](IAmpOld& a) { a.SlotM5V(v.m5v); });
        slot("SlotVdd", text(v.vddInt), [&](IAmpOld& a) { a.SlotVdd(v.vddInt); });
        slot("SlotP3V6", text(v.p3v6), [&](IAmpOld& a) { a.SlotP3V6(v.p3v6); });
        slot("SlotP6VInt", text(v.p6vInt), [&](IAmpOld& a) { a.SlotP6VInt(v.p6vInt); });
    });
    postEach(connections, board.in().rfInDet(), post, slots, [](Slots const& slot, auto const& rfIn) {
        // The trace shows only the peak voltage, while the slot receives the whole reading.
        slot("SlotRfIn", text(rfIn.peak.volt), [&](IAmpOld& a) { a.SlotRfIn(rfIn); });
    });
    // Direct: every assignment, on the assigning thread.
    connectNow(connections, board.tp().ampCal().rfAttFor0dBGain, [slots](double attenuation) {
        // Being unsigned, the target ends negative attenuations at 0: 12.9 becomes 12, and both
        // -3.5 and NaN become 0.
        unsigned int const whole = truncated<unsigned int>(attenuation);
        slots("SlotRfAttFor0dBGain", text(whole), [&](IAmpOld& a) { a.SlotRfAttFor0dBGain(whole); });
    });

    hw::IPreAmpCde* const b = &board;
    Binder const binder(trace, faults, name);
    // As with the potis, the full 64-bit argument is traced and its low 32 bits are set.
    auto dac = [&](char const* business, DacAmpPre which) {
        return binder.bind<unsigned long long>(business, "dacSet(" + text(which) + ")",
                                               [b, which](unsigned long long v) {
                                                   return b->out().dacSet(which, low32(v));
                                               });
    };
    // For the plain switches the business name is also the traced driver name. The command is a
    // member pointer, called on the board's output side at the time of the call.
    auto flag = [&](char const* business, bool (hw::IPreAmpCdeOut::*command)(bool)) {
        return binder.bind<bool>(business, business, [b, command](bool on) { return (b->out().*command)(on); });
    };

    // The calibration set only after the DAC took the bias.
    auto const detBiasDac = dac("CalDetBias", DacAmpPre::detBias);
    // Shares the row "CalDetBias" with the DAC step, and the faults are asked again here. A fault
    // that refuses the DAC step leaves one trace entry and this step uncalled; a full success
    // leaves two entries, the DAC's first. An unset detBias function answers false.
    auto const detBiasCal = binder.bind<unsigned long long>("CalDetBias", "ampCalSet.detBias", [b](unsigned long long v) {
        auto const& set = b->tp().ampCalSet().detBias;
        return set && set(low32(v));
    });
    amp.SetFuncCalDetBias([detBiasDac, detBiasCal](unsigned long long v) { return detBiasDac(v) && detBiasCal(v); });
    // The store function is copied once, at binding time, whereas detBias above is looked up at
    // each call. An empty one answers false.
    amp.SetFuncCalStore(binder.bindNullary("CalStore", "ampCalSet.store",
                                           [store = board.tp().ampCalSet().store] { return store && store(); }));
    amp.OpState().func_ = binder.bind<OpStateAmpOut>("OpState", "opState",
                                                     [b](OpStateAmpOut state) { return b->opState(state); });
    // Gains are passed on as doubles, without the cut to 32 bits, and go to the board itself
    // rather than to its output side.
    amp.GainSet().func_ = binder.bind<double>("GainSet", "gain", [b](double gain) { return b->gain(gain); });
    amp.GainInit().func_ = binder.bind<double>("GainInit", "initGain", [b](double gain) { return b->initGain(gain); });
    amp.SetFuncEnableSplitter(flag("EnableSplitter", &hw::IPreAmpCdeOut::EnableSplitter));
    amp.SetFuncPkReset(flag("PkReset", &hw::IPreAmpCdeOut::PkReset));
    amp.SetFuncRfOff(flag("RfOff", &hw::IPreAmpCdeOut::RfOff));
    amp.SetFuncAttCtrl(dac("AttCtrl", DacAmpPre::vAttCtrl));
    // Unlike ThrPwrLim, this threshold has a driver function of its own and is not set through
    // dacSet.
    amp.SetFuncThrPwrIn(binder.bind<unsigned long long>(
        "ThrPwrIn", "ThrPwrIn", [b](unsigned long long v) { return b->out().ThrPwrIn(low32(v)); }));
    amp.SetFuncThrPwrLim(dac("ThrPwrLim", DacAmpPre::thrPwrLim));
    // A main amplifier has a row ending in "PotiThrCntrl" too; the board name in front keeps the
    // two apart.
    amp.SetFuncPotiThrCntrl(binder.bind<unsigned long long>(
        "PotiThrCntrl", "potiSet(" + text(PotiAmpPre::thrCntrl) + ")",
        [b](unsigned long long v) { return b->out().potiSet(PotiAmpPre::thrCntrl, low32(v)); }));
}

} // namespace

// Creates and connects one business PAB per lambda board of the driver. The connections are kept
// in the binding, so destroying the binding ends the delivery of new readings, while the command
// functions stay set in the PABs.
PabsBinding::PabsBinding(hw::IPabs& driver, PabsOld& business, PostFunction post, BindingTrace& trace,
                         BindingFaults const& faults)
{
    for (auto& entry : driver.getPabs()) {
        // The driver's list is a variant over the kinds of PAB; get_if yields null for another
        // kind, and that board then gets no business object.
        auto* const lambda = std::get_if<std::reference_wrapper<hw::IPabLambda>>(&entry);
        if (lambda == nullptr) {
            continue;
        }
        hw::IPabLambda& board = lambda->get();
        PabOld* const pab = business.createPab(board.addr());
        std::string const name = boardName("pab", board.addr());
        // The current reading is posted during construction. The task holds copies of the reading
        // and the board name but a plain pointer to the PAB, so the worker must be closed before
        // the PABs are destroyed.
        connectNow(m_connections, board.in().gpio(), [post, pab, &trace, name](auto const& value) {
            post([pab, &trace, name, gpio = value] {
                if (gpio) {
                    trace.add({"SlotPowerGood", text(gpio->powerGood), "", name});
                    pab->SlotPowerGood(gpio->powerGood);
                }
            });
        });
        // The commands go through this pointer on the caller's thread, so the board has to live as
        // long as the business side may switch the relay or the drain.
        hw::IPabLambdaOut* const out = &board.out();
        Binder const binder(trace, faults, name);
        pab->SetFuncRelayOn(binder.bind<bool>("RelayOn", "relayOn", [out](bool on) { return out->relayOn(on); }));
        pab->SetFuncDrainSwOn(
            binder.bind<bool>("DrainSwOn", "drainSwOn", [out](bool on) { return out->drainSwOn(on); }));
    }
}

// Creates and connects one business amplifier per CDE board; amplifiers of another kind are
// skipped.
AmpsCdeBinding::AmpsCdeBinding(hw::IAmps& driver, IAmpsOld& business, PostFunction post, BindingTrace& trace,
                               BindingFaults const& faults)
{
    // Every main amplifier before the first preamplifier.
    for (auto& entry : driver.mainAmps()) {
        if (auto* const cde = std::get_if<std::reference_wrapper<hw::IMainAmpCde>>(&entry)) {
            hw::IMainAmpCde& board = cde->get();
            // CreateAmp has to deliver an object for each address and type, since its result is
            // dereferenced at once. The object stays with the business side; the binding keeps
            // only the connections.
            connectMain(m_connections, board, *business.CreateAmp(board.addr(), board.type()), post, trace, faults);
        }
    }
    for (auto& entry : driver.preAmps()) {
        if (auto* const cde = std::get_if<std::reference_wrapper<hw::IPreAmpCde>>(&entry)) {
            hw::IPreAmpCde& board = cde->get();
            connectPre(m_connections, board, *business.CreateAmp(board.addr(), board.type()), post, trace, faults);
        }
    }
}

} // namespace businesslogic::vtx::test

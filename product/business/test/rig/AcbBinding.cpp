/*
 * Connects the driver's ACB interfaces to the business side's and keeps a record of what crosses.
 * Readings travel upwards through AcbInFeed: a signalled driver value is copied, handed to the
 * post function and, when that work runs, traced and passed to the business slots. Commands travel
 * downwards through bindAcbOut and bindMuteMode, which install one function per output, each built
 * by binding::bound with the trace and the faults. A fault is looked up by row name, while the
 * trace carries the driver call's name, and the two often differ. Trace and faults each lock their
 * own mutex, so they can be used from several threads.
 */
#include "rig/AcbBinding.h"

#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "BindingParts.h"
#include "businesslogic/vtx/hw/IHardware.h"
#include "businesslogic/vtx/hw/acb/IAcbIn.h"
#include "businesslogic/vtx/hw/acb/IAcbOut.h"
#include "tarvel/system/Exception.h"
#include "unit/hw/IAcbIn.h"
#include "unit/hw/IAcbOut.h"

namespace businesslogic::vtx::test {

namespace {
// Shared by all traces, so that calls recorded in different traces can be put into one order. It
// is atomic because each trace holds only its own mutex while drawing a number.
std::atomic<std::uint64_t> s_nextPlace{0};
} // namespace

// The call and its place are stored under one lock, so both lists keep the same length and
// places()[i] belongs to calls()[i].
void BindingTrace::add(TracedCall call)
{
    std::lock_guard lock(m_mutex);
    m_calls.push_back(std::move(call));
    // If one trace records a call, then a second trace, then the first again, starting from 0, the
    // first holds places 0 and 2 and the second holds 1.
    m_places.push_back(s_nextPlace++);
}

// Returns a copy. calls() takes the lock separately, so a call added between the two reads makes
// the lists differ in length; compare them by index only while nothing is being recorded.
std::vector<std::uint64_t> BindingTrace::places() const
{
    std::lock_guard lock(m_mutex);
    return m_places;
}

std::vector<TracedCall> BindingTrace::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

// Filters the copy that calls() returns, so no lock is needed here and matches can be moved out
// without changing the log. The recorded order is kept.
std::vector<TracedCall> BindingTrace::calls(std::string const& name) const
{
    std::vector<TracedCall> named;
    for (auto& call : calls()) {
        if (call.name == name) {
            named.push_back(std::move(call));
        }
    }
    return named;
}

std::vector<TracedCall> BindingTrace::calls(std::string const& board, std::string const& name) const
{
    std::vector<TracedCall> named;
    for (auto& call : calls(name)) {
        if (call.board == board) {
            named.push_back(std::move(call));
        }
    }
    return named;
}

// Both lists are emptied together to keep their indexes matched. The shared counter runs on, so
// places drawn later are still higher than those read before.
void BindingTrace::clear()
{
    std::lock_guard lock(m_mutex);
    m_calls.clear();
    m_places.clear();
}

// A second fault on the same row replaces the first. The key is the row passed by the binding
// functions, such as "Moduleport1AmplOn", not the traced "ModuleportAmplOn(1)"; an unknown row is
// accepted and has no effect.
void BindingFaults::set(std::string const& row, Kind kind)
{
    std::lock_guard lock(m_mutex);
    m_faults[row] = kind;
}

void BindingFaults::clear()
{
    std::lock_guard lock(m_mutex);
    m_faults.clear();
}

// True means the row has no fault and the real call may go ahead. Otherwise the answer is false or
// an exception, depending on the kind.
bool BindingFaults::pass(std::string const& row) const
{
    // The kind is copied out so that the lock covers only the lookup and is already released when
    // an exception is thrown.
    std::optional<Kind> kind;
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_faults.find(row); it != m_faults.end()) {
            kind = it->second;
        }
    }
    // An empty optional equals no kind, so a row without a fault falls through both comparisons to
    // the final return.
    if (kind == Kind::throwException) {
        TARVEL_THROW(tarvel::system::RuntimeError, "binding fault on " + row);
    }
    if (kind == Kind::throwStdException) {
        throw std::runtime_error("binding fault on " + row);
    }
    return !kind.has_value();
}

// Values already present when the feed is built are delivered too, not just later changes. Posted
// work holds business and trace by reference, so both must live until the last of it has run.
AcbInFeed::AcbInFeed(hw::IAcbIn& driver, IAcbIn& business, PostFunction post, BindingTrace& trace)
{
    using binding::connectNow;
    using binding::text;
    using Voltages = IAcbIn::Voltages;
    // The trace entry is written before the slot runs, so the call is on record even if the slot
    // throws. The result text stays empty because slots answer nothing.
    auto slot = [&business, &trace](char const* name, std::string argument, auto call) {
        trace.add({name, std::move(argument), ""});
        call(business);
    };

    // post and slot are captured by value because the handler is still called after the
    // constructor has returned.
    connectNow(m_connections, driver.gpio(), [post, slot](auto const& value) {
        // An empty value carries no reading: nothing is posted and the business inputs keep what
        // they last received.
        if (!value) {
            return;
        }
        // The reading is copied at the signal, so work that runs late still passes on this value
        // and not a newer one.
        post([slot, gpio = *value] {
            bool const tacho0 = gpio.tachoFan[0];
            bool const tacho1 = gpio.tachoFan[1];
            bool const interlock0 = gpio.interlockGrCntr[0];
            bool const interlock1 = gpio.interlockGrCntr[1];
            slot("SlotTachoFan0", text(tacho0), [&](IAcbIn& in) { in.SlotTachoFan0(tacho0); });
            slot("SlotTachoFan1", text(tacho1), [&](IAcbIn& in) { in.SlotTachoFan1(tacho1); });
            slot("SlotExcRegErrorStateActiv", text(bool(gpio.errorStateActive)),
                 [&](IAcbIn& in) { in.SlotExcRegErrorStateActiv(gpio.errorStateActive); });
            slot("SlotExcRegRfInhibitMod", text(bool(gpio.rfInhibitMod)),
                 [&](IAcbIn& in) { in.SlotExcRegRfInhibitMod(gpio.rfInhibitMod); });
            slot("SlotOperateStandbyCont", text(bool(gpio.operateStandbyCont)),
                 [&](IAcbIn& in) { in.SlotOperateStandbyCont(gpio.operateStandbyCont); });
            slot("SlotMuteEnableCont", text(bool(gpio.muteEnableCont)),
                 [&](IAcbIn& in) { in.SlotMuteEnableCont(gpio.muteEnableCont); });
            // The interlock slots take an optional. A present false means an open interlock, which
            // differs from no value at all.
            slot("SlotInterlockGr0Cntr", text(interlock0),
                 [&](IAcbIn& in) { in.SlotInterlockGr0Cntr(std::optional<bool>(interlock0)); });
            slot("SlotInterlockGr1Cntr", text(interlock1),
                 [&](IAcbIn& in) { in.SlotInterlockGr1Cntr(std::optional<bool>(interlock1)); });
        });
    });

    // Only the xadc field is passed on; the structure's board and device temperatures are not fed.
    connectNow(m_connections, driver.temperature(), [post, slot](auto const& value) {
        if (!value) {
            return;
        }
        post([slot, xadc = double(value->xadc)] {
            slot("SlotTempInt", text(xadc), [&](IAcbIn& in) { in.SlotTempInt(xadc); });
        });
    });

    connectNow(m_connections, driver.voltage(), [post, slot](auto const& value) {
        if (!value) {
            return;
        }
        post([slot, v = *value] {
            // The table's order is the order of the slot calls. The traced argument starts with
            // the rail's enum number, so p3v5 at 3.5 V appears as "2, 3.5".
            std::pair<Voltages, double> const rails[] = {
                {Voltages::p5v, v.p5v},   {Voltages::p5vFpga, v.p5vFpga},
                {Voltages::p3v5, v.p3v5}, {Voltages::p12vSwitched, v.p12vSwitched},
                {Voltages::p6v, v.p6v},   {Voltages::p1v8Pl, v.p1v8Pl},
                {Voltages::m6v, v.m6v},
            };
            for (auto const& [rail, volts] : rails) {
                slot("SlotVoltage", std::to_string(unsigned(rail)) + ", " + text(volts),
                     [&](IAcbIn& in) { in.SlotVoltage(rail, volts); });
            }
            slot("SlotVddPs0", text(double(v.vddNt0)), [&](IAcbIn& in) { in.SlotVddPs0(v.vddNt0); });
            slot("SlotVddPs1", text(double(v.vddNt1)), [&](IAcbIn& in) { in.SlotVddPs1(v.vddNt1); });
        });
    });
}

namespace {

using binding::low32;
using hw::enums::ModulePort;
using hw::enums::OutputAux;
using hw::enums::TwoState;

} // namespace

// The installed functions keep a pointer to the driver, which must therefore outlive their use
// through out.
void bindAcbOut(IAcbOut& out, hw::IAcbOut& driver, BindingTrace& trace, BindingFaults const& faults)
{
    hw::IAcbOut* const d = &driver;
    // Capturing by reference is enough for these helpers, as they are used only inside this
    // function; the call handed to them holds its own copy of the pointer.
    auto flag = [&](char const* row, char const* name, auto call) {
        return binding::bound<bool>(trace, faults, row, name, "", call);
    };
    // For outputs that take a number. The function accepts an unsigned long long, and each call
    // below passes it through low32 on its way to the driver.
    auto number = [&](char const* row, char const* name, auto call) {
        return binding::bound<unsigned long long>(trace, faults, row, name, "", call);
    };
    auto mute = [&](char const* row, TwoState group, ModulePort port) {
        std::string const name = "CntrMuteModuleport(" + std::to_string(unsigned(group)) + ", " +
                                 std::to_string(unsigned(port)) + ")";
        return binding::bound<bool>(trace, faults, row, name, "",
                                    [d, group, port](bool on) { return d->CntrMuteModuleport(group, port, on); });
    };
    // The traced name is built from the port's number, so the row "Moduleport1AmplOn" is recorded
    // as "ModuleportAmplOn(1)".
    auto amplOn = [&](char const* row, ModulePort port) {
        return binding::bound<bool>(trace, faults, row, "ModuleportAmplOn(" + std::to_string(unsigned(port)) + ")", "",
                                    [d, port](bool on) { return d->ModuleportAmplOn(port, on); });
    };

    out.SetFuncRfInhibit(flag("RfInhibit", "rfInhibit", [d](bool on) { return d->rfInhibit(on); }));
    out.SetFuncBoardResetPl(flag("BoardResetPl", "BoardResetPl", [d](bool on) { return d->BoardResetPl(on); }));
    out.SetFuncPotiRst(flag("PotiRst", "PotiRst", [d](bool on) { return d->PotiRst(on); }));
    out.SetFuncFanOnOff(flag("FanOnOff", "FanOnOff", [d](bool on) { return d->FanOnOff(on); }));
    out.SetFuncFanPwmOn(flag("FanPwmOn", "FanPwmOn", [d](bool on) { return d->FanPwmOn(on); }));
    out.SetFuncGlobalExceptionReset(
        flag("GlobalExceptionReset", "GlobalExceptionReset", [d](bool on) { return d->GlobalExceptionReset(on); }));
    // The digit after CntrMute counts from 0 while the enumerators count from One: Mute0 goes with
    // TwoState::One and Mute1 with TwoState::Two.
    out.SetFuncCntrMute0Moduleport0(mute("CntrMute0Moduleport0", TwoState::One, ModulePort::ModulePort0));
    out.SetFuncCntrMute0Moduleport1(mute("CntrMute0Moduleport1", TwoState::One, ModulePort::ModulePort1));
    out.SetFuncCntrMute0Moduleport2(mute("CntrMute0Moduleport2", TwoState::One, ModulePort::ModulePort2));
    out.SetFuncCntrMute0Moduleport3(mute("CntrMute0Moduleport3", TwoState::One, ModulePort::ModulePort3));
    out.SetFuncCntrMute1Moduleport0(mute("CntrMute1Moduleport0", TwoState::Two, ModulePort::ModulePort0));
    out.SetFuncCntrMute1Moduleport1(mute("CntrMute1Moduleport1", TwoState::Two, ModulePort::ModulePort1));
    out.SetFuncCntrMute1Moduleport2(mute("CntrMute1Moduleport2", TwoState::Two, ModulePort::ModulePort2));
    out.SetFuncCntrMute1Moduleport3(mute("CntrMute1Moduleport3", TwoState::Two, ModulePort::ModulePort3));
    out.SetFuncModuleport0AmplOn(amplOn("Moduleport0AmplOn", ModulePort::ModulePort0));
    out.SetFuncModuleport1AmplOn(amplOn("Moduleport1AmplOn", ModulePort::ModulePort1));
    out.SetFuncModuleport2AmplOn(amplOn("Moduleport2AmplOn", ModulePort::ModulePort2));
    out.SetFuncModuleport3AmplOn(amplOn("Moduleport3AmplOn", ModulePort::ModulePort3));
    // Rows count these contacts from 1, traced names from 0: a fault is set on "AlarmCont1", but
    // the call is found as "AlarmCont(0)".
    out.SetFuncAlarmCont1(
        flag("AlarmCont1", "AlarmCont(0)", [d](bool on) { return d->AlarmCont(TwoState::One, on); }));
    out.SetFuncAlarmCont2(
        flag("AlarmCont2", "AlarmCont(1)", [d](bool on) { return d->AlarmCont(TwoState::Two, on); }));
    out.SetFuncCntrInterlGr0Confirm(flag("CntrInterlGr0Confirm", "CntrInterlGrConfirm(0)",
                                         [d](bool on) { return d->CntrInterlGrConfirm(TwoState::One, on); }));
    out.SetFuncCntrInterlGr1Confirm(flag("CntrInterlGr1Confirm", "CntrInterlGrConfirm(1)",
                                         [d](bool on) { return d->CntrInterlGrConfirm(TwoState::Two, on); }));
    // The same shift applies here: Aux5 is traced as "OutputAux(4)" and Aux6 as "OutputAux(5)".
    out.SetFuncOutputAux5(
        flag("OutputAux5", "OutputAux(4)", [d](bool on) { return d->OutputAux(OutputAux::Aux5, on); }));
    out.SetFuncOutputAux6(
        flag("OutputAux6", "OutputAux(5)", [d](bool on) { return d->OutputAux(OutputAux::Aux6, on); }));
    out.SetFuncPotiPs0(number("PotiPs0", "PotiPs(0)",
                              [d](unsigned long long v) { return d->PotiPs(TwoState::One, low32(v)); }));
    out.SetFuncPotiPs1(number("PotiPs1", "PotiPs(1)",
                              [d](unsigned long long v) { return d->PotiPs(TwoState::Two, low32(v)); }));
    out.SetFuncPotiEepPs0(number("PotiEepPs0", "PotiEepPs(0)",
                                 [d](unsigned long long v) { return d->PotiEepPs(TwoState::One, low32(v)); }));
    out.SetFuncPotiEepPs1(number("PotiEepPs1", "PotiEepPs(1)",
                                 [d](unsigned long long v) { return d->PotiEepPs(TwoState::Two, low32(v)); }));
    out.SetFuncSystemError(flag("SystemError", "SystemError", [d](bool on) { return d->SystemError(on); }));
    out.SetFuncPotiFan(number("PotiFan", "PotiFan", [d](unsigned long long v) { return d->PotiFan(low32(v)); }));
    out.SetFuncAutomaticStandby(
        flag("AutomaticStandby", "AutomaticStandby", [d](bool on) { return d->AutomaticStandby(on); }));
    out.SetFuncShutdown(number("Shutdown", "Shutdown", [d](unsigned long long v) { return d->Shutdown(low32(v)); }));
}

// Kept apart from bindAcbOut because the mute mode is switched on the hardware object, not on the
// ACB driver. The hardware must outlive the installed function.
void bindMuteMode(IAcbOut& out, hw::IHardware& hardware, BindingTrace& trace, BindingFaults const& faults)
{
    hw::IHardware* const h = &hardware;
    out.SetFuncMuteMode(binding::bound<bool>(trace, faults, "MuteMode", "enableMuteMode", "", [h](bool on) {
        // The outcome of enableMuteMode is not passed on: once it returns, the answer is true, so
        // a false has to come from a fault.
        h->enableMuteMode(on);
        return true;
    }));
}

} // namespace businesslogic::vtx::test

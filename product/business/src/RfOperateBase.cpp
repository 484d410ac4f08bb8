/*
 * Switches the supplies of a unit's amplifiers and PABs on and off in steps and tests the voltages
 * around each step. Step 1 turns on the main amplifiers' -6 V and +6 V, then the PAB relays; step
 * 2 tests these supplies, closes the drain switches and then enables Vdd0 and Vdd1. The off steps
 * undo this in reverse. Most tests poll until a deadline; failures go to the logbook and, unless
 * they are mere warnings, to the unit's error state, both only while the interlock is closed.
 * FollowError decides whether a failure also makes the step return false.
 */
#include "RfOperateBase.h"

#include <string>

#include "BusinessLog.h"
#include "IBusiness.h"
#include "businesslogic/vtx/MonotonicClock.h"
#include "helper/LgbIfInterlock.h"
#include "helper/Texts.h"
#include "lgb/Params.h"
#include "lgb/code/Codes.h"
#include "tarvel/system/Exception.h"
#include "unit/IUnit.h"
#include "unit/hw/IAcbIn.h"
#include "unit/hw/IAcbOut.h"
#include "unit/hw/IUnitHw.h"
#include "unit/hw/PabOld.h"
#include "unit/hw/acb/IAcb.h"
#include "unit/hw/amps/AmpHelper.h"
#include "unit/hw/old/AmpOld.h"

namespace businesslogic::vtx {

namespace {

using namespace std::chrono_literals;

// The deadlines of the step tests, each taken when its test starts.
constexpr auto kPabVddTime = 2160ms;
// One budget for all three amplifier tests of onStep2CheckVoltages together, not one per
// amplifier.
constexpr auto kAmpVoltagesTime = 1660ms;
constexpr auto kDrainSwOnTime = 210ms;
constexpr auto kVddOnTime = 160ms;
constexpr auto kM5VOffTime = 80ms;
// The pauses of the steps.
constexpr auto kM6VToP6V = 20ms;
// Has to cover the whole decay, because the test after it tries each voltage only once.
constexpr auto kDrainOffToCheck = 2s;
// Needed for the same reason: the +6 V test that follows reads once and does not poll.
constexpr auto kP6VOffToCheck = 100ms;

// Limits in volts, both inclusive.
struct PabRange
{
    double min;
    double max;
};

hw::BusModule addressOf(AmpOld const& amp)
{
    return amp.Index().busModule();
}

std::string stateName(tarvel::vop::vtx::enums::StateRfOperate state)
{
    return fixedText<tarvel::vop::vtx::enums::StateRfOperate, 0>(state);
}

} // namespace

RfOperateBase::RfOperateBase(IUnit& unit) : m_unit(unit)
{
}

RfOperateBase::~RfOperateBase() = default;

// While this is true, a failure sets the unit's error and is returned as false. An override that
// returns false makes EvalError pass everything and ErrorHandling() do nothing; logbook entries
// are still written.
bool RfOperateBase::FollowError() const
{
    return true;
}

// --- Steps ---------------------------------------------------------------------------

bool RfOperateBase::OnStep1RfVoltagesOnAndRelayOn(std::vector<BusPotiValue> const& values) const
{
    // Reports no result of its own: whether +6 V really came up is tested in step 2, so only the
    // relays decide the result here.
    SetAmpsMainOnVoltages();
    return PabsRelayOn(values);
}

bool RfOperateBase::OnStep2CheckVoltagesAndDrainOn() const
{
    // The short circuit matters: the drain switches stay off when the voltage test returns false.
    return onStep2CheckVoltages() && OnStep2DrainOn();
}

bool RfOperateBase::OffStep2VddOffAndDrainOff() const
{
    // The results are stored and combined at the end, so that a failed Vdd switch-off still lets
    // the drain go off and the check run. Chaining the calls with && would skip them.
    bool const vddOff = SetAmpsVddOff(true);
    bool const drainOff = SetPabsDrain(false);
    Ifs().Sleep(kDrainOffToCheck, true);
    bool const checked = CheckAmpsForDrainSwOff();
    return vddOff && drainOff && checked;
}

bool RfOperateBase::OffStep3RelayOffAndRfVoltagesOff() const
{
    bool const relaysOff = SetPabsRelay(false);
    SetAmpsMainOnOffP6V(false);
    Ifs().Sleep(kP6VOffToCheck, true);
    CheckAndSetAmpsForP6VOff();
    // Supplies that linger here lead to warnings in the logbook only; the step's result depends on
    // the relays alone.
    return relaysOff;
}

// True only from state off. A calibration that is already running gives false with just an info
// line; every other state is an error and, if a logbook function was passed, gives W104 for the
// self test and W103 otherwise.
bool RfOperateBase::CheckStateForBiasCurrCal(StateRfOperate state, LogbookFunction const& logbook)
{
    if (state == StateRfOperate::off) {
        return true;
    }
    std::string const text = "current state is " + stateName(state) + ", is not " + stateName(StateRfOperate::off);
    if (state == StateRfOperate::biasCurrCal) {
        KX_BL_LOG(info, "CheckStateForBiasCurrCal " << text << " -> nothing to do");
        return false;
    }
    KX_BL_LOG(error, "CheckStateForBiasCurrCal " << text);
    if (logbook) {
        if (state == StateRfOperate::selfTest) {
            logbook(lgb::code::W104());
        } else {
            logbook(lgb::code::W103());
        }
    }
    return false;
}

// --- Error policy ----------------------------------------------------------------------

// This class always follows errors, so "false unless an override says errors
// are not followed" is the same answer for this class and a derived one.
bool RfOperateBase::EvalError(bool ok) const
{
    // A failed check still yields true when errors are not followed, so the calling step carries
    // on.
    return ok || !FollowError();
}

void RfOperateBase::ErrorHandling() const
{
    if (!FollowError()) {
        return;
    }
    // Only logged; the decision below still rests on what the unit reports about its interlock.
    if (!m_unit.hw().acbIn().InterlocksInitialized()) {
        KX_BL_LOG(error, "ErrorHandling interlocks not initialized");
    }
    if (InterlockClosed()) {
        m_unit.SetError();
    }
}

void RfOperateBase::ErrorHandling(lgb::code::Code const& code) const
{
    ErrorHandling(code, std::string());
}

void RfOperateBase::ErrorHandling(lgb::code::Code const& code, std::string const& text) const
{
    AddLogbookEntry(code, text);
    ErrorHandling();
}

void RfOperateBase::ErrorHandling(lgb::code::Code const& code, hw::BusModule const& address) const
{
    ErrorHandling(code, helper::ToParam(address));
}

void RfOperateBase::ErrorHandling(lgb::code::Code const& code, hw::BusModule const& address,
                                  std::string const& text) const
{
    ErrorHandling(code, helper::ToParam(address, text));
}

// Runs every task even after a failure and handles the error once per failed task. If the second
// of three PABs fails, the third is still switched and the result is false as long as errors are
// followed. The tasks write their own logbook entries; an empty list is a success.
bool RfOperateBase::ExecuteAndHandleErrors(std::vector<Task> const& tasks) const
{
    bool ok = true;
    for (auto const& task : tasks) {
        if (!task()) {
            ok = false;
            ErrorHandling();
        }
    }
    return EvalError(ok);
}

// Here the tasks need not log: each failure is entered under the common code with the text paired
// with its task.
bool RfOperateBase::ExecuteAndHandleErrors(std::vector<TaskWithText> const& tasks, lgb::code::Code const& code) const
{
    bool ok = true;
    for (auto const& [task, text] : tasks) {
        if (!task()) {
            ok = false;
            ErrorHandling(code, text);
        }
    }
    return EvalError(ok);
}

// --- Logbook ---------------------------------------------------------------------------

bool RfOperateBase::InterlockClosed() const
{
    return !m_unit.isInterlockOpen();
}

// The entries of all steps and tests pass through here. One that arrives while the interlock is
// open is dropped, not kept for later.
void RfOperateBase::AddLogbookEntry(lgb::code::Code const& code, std::string const& parameters) const
{
    if (InterlockClosed()) {
        m_unit.AddLogbookEntry(code, parameters);
    }
}

void RfOperateBase::AddLogbookEntry(lgb::code::Code const& code, unsigned value) const
{
    AddLogbookEntry(code, lgb::params::createValue(std::to_string(value)));
}

void RfOperateBase::AddLogbookEntry(lgb::code::Code const& code, unsigned value, std::string const& service) const
{
    AddLogbookEntry(code, lgb::params::createValueAndService(std::to_string(value), service));
}

// --- Access ----------------------------------------------------------------------------

IBusiness& RfOperateBase::Ifs() const
{
    return m_unit.Ifs();
}

IAcbOut& RfOperateBase::GetAcbOut() const
{
    return m_unit.hw().acb().out();
}

std::vector<AmpOld*> RfOperateBase::GetAmpsPre() const
{
    return AmpHelper::AmpsOfRole(amps_, amp::Role::pre);
}

std::vector<AmpOld*> RfOperateBase::GetAmpsMain() const
{
    return AmpHelper::AmpsOfRole(amps_, amp::Role::main);
}

// --- Supplies of the main amplifiers ---------------------------------------------------

void RfOperateBase::ExecuteAmpsMain(AmpFunction const& function, bool on) const
{
    // Calling an empty std::function would throw std::bad_function_call.
    if (!function) {
        return;
    }
    for (AmpOld* amp : GetAmpsMain()) {
        function(*amp, on);
    }
}

void RfOperateBase::SetAmpsMainOnOffM6V(bool on) const
{
    ExecuteAmpsMain([](AmpOld& amp, bool value) { amp.OnOffM6V(value); }, on);
}

void RfOperateBase::SetAmpsMainOnOffP6V(bool on) const
{
    ExecuteAmpsMain([](AmpOld& amp, bool value) { amp.OnOffP6V(value); }, on);
}

void RfOperateBase::SetAmpsMainOnVoltages() const
{
    SetAmpsMainOnOffM6V(true);
    // Gives -6 V a lead of 20 ms over +6 V. Switching off keeps the mirrored order: +6 V goes
    // first, and -6 V follows once +6 V is seen to be gone.
    Ifs().Sleep(kM6VToP6V, true);
    SetAmpsMainOnOffP6V(true);
}

// Mind the inverted flag: `off` = false switches Vdd0 and Vdd1 on. All Vdd0 are switched before
// the first Vdd1, so two main amplifiers A and B give A.Vdd0, B.Vdd0, A.Vdd1, B.Vdd1. Vdd1 is
// switched even if a Vdd0 failed.
bool RfOperateBase::SetAmpsVddOff(bool off) const
{
    std::vector<TaskWithText> vdd0;
    std::vector<TaskWithText> vdd1;
    for (AmpOld* amp : GetAmpsMain()) {
        std::string const text = helper::ToParam(addressOf(*amp));
        // Pointer and flag are captured by copy, since the tasks run only after this loop has
        // ended.
        vdd0.emplace_back([amp, off] { return amp->Vdd0Off(off); }, text);
        vdd1.emplace_back([amp, off] { return amp->Vdd1Off(off); }, text);
    }
    bool const vdd0Done = ExecuteAndHandleErrors(vdd0, lgb::code::E212());
    bool const vdd1Done = ExecuteAndHandleErrors(vdd1, lgb::code::E213());
    return vdd0Done && vdd1Done;
}

// --- PABs ------------------------------------------------------------------------------

void RfOperateBase::SetPabPotis(std::vector<BusPotiValue> const& values) const
{
    IAcbOut& out = GetAcbOut();
    for (auto const& value : values) {
        // The interface's range of a potentiometer value is 0 to 1023.
        auto const poti = static_cast<unsigned>(value.potiValue);
        // Entries for any other bus are ignored. Several entries for one bus are all written, in
        // list order.
        if (value.bus == 0) {
            out.SetPotiPs0(poti);
        } else if (value.bus == 1) {
            out.SetPotiPs1(poti);
        }
    }
}

bool RfOperateBase::SetPabDrain(PabOld& pab, bool on) const
{
    if (pab.DrainSwOn(on)) {
        return true;
    }
    // Only the entry is made here; ExecuteAndHandleErrors sets the unit's error when the task
    // returns false.
    AddLogbookEntry(lgb::code::E82(), pab.index);
    return false;
}

bool RfOperateBase::SetPabRelay(PabOld& pab, bool on) const
{
    if (pab.RelayOn(on)) {
        return true;
    }
    // Same code and parameter as for the drain switch; the error state is again left to
    // ExecuteAndHandleErrors.
    AddLogbookEntry(lgb::code::E82(), pab.index);
    return false;
}

bool RfOperateBase::SetPabsDrain(bool on) const
{
    std::vector<Task> tasks;
    for (auto const& [index, pab] : pabs_) {
        if (pab != nullptr) {
            tasks.emplace_back([this, pab, on] { return SetPabDrain(*pab, on); });
        }
    }
    return ExecuteAndHandleErrors(tasks);
}

// With PABs 0 and 1, switching on makes two tasks and switching off only one, for PAB 1. With PAB
// 0 alone, switching off has nothing to do and succeeds.
bool RfOperateBase::SetPabsRelay(bool on) const
{
    std::vector<Task> tasks;
    for (auto const& [index, pab] : pabs_) {
        // PAB 0 feeds the unit's own supplies: its relay stays on.
        if (pab != nullptr && (on || index != 0)) {
            tasks.emplace_back([this, pab, on] { return SetPabRelay(*pab, on); });
        }
    }
    return ExecuteAndHandleErrors(tasks);
}

bool RfOperateBase::PabsRelayOn(std::vector<BusPotiValue> const& values) const
{
    // Written before the relays close, so the requested values are already set when the supplies
    // are connected.
    SetPabPotis(values);
    return SetPabsRelay(true);
}

// --- Tests -----------------------------------------------------------------------------

std::string RfOperateBase::CheckAmp(AmpOld const& amp, AmpCheck check, TimePoint deadline) const
{
    // The first test runs before the clock is looked at, so a deadline already past still gives
    // one try. The deadline is checked before each pause, so the last test may run about one slice
    // after it. The result is the text of the last failure, or empty once a test passes.
    std::string text = (amp.*check)();
    while (!text.empty()) {
        if (monotonicNow() >= deadline) {
            return text;
        }
        // With false, the many short pauses are logged at debug level only.
        Ifs().Sleep(TIMEOUT_SLICE, false);
        text = (amp.*check)();
    }
    return text;
}

// Makes the logbook entry but never sets the unit's error, which makes it fit for warnings.
bool RfOperateBase::CheckAmp(AmpOld const& amp, AmpCheck check, TimePoint deadline, lgb::code::Code const& code) const
{
    std::string const text = CheckAmp(amp, check, deadline);
    if (text.empty()) {
        return true;
    }
    AddLogbookEntry(code, helper::ToParam(addressOf(amp), text));
    return false;
}

bool RfOperateBase::CheckAmpsError(std::vector<AmpOld*> const& amps, AmpCheck check, TimePoint deadline,
                                   lgb::code::Code const& code) const
{
    bool ok = true;
    for (AmpOld* amp : amps) {
        if (amp == nullptr) {
            continue;
        }
        // All amplifiers share one deadline. If the first one never passes, it uses up the time
        // and the next gets a single try, which suffices when its voltage has settled meanwhile.
        std::string const text = CheckAmp(*amp, check, deadline);
        if (!text.empty()) {
            ok = false;
            ErrorHandling(code, addressOf(*amp), text);
        }
    }
    return EvalError(ok);
}

void RfOperateBase::CheckAmpsWarning(std::vector<AmpOld*> const& amps, AmpCheck check, lgb::code::Code const& code,
                                     TimePoint deadline) const
{
    for (AmpOld* amp : amps) {
        if (amp != nullptr) {
            // The result is dropped on purpose: a warning neither sets the error nor stops the
            // step.
            CheckAmp(*amp, check, deadline, code);
        }
    }
}

bool RfOperateBase::CheckAmpsForDrainSwOn() const
{
    TimePoint const deadline = monotonicNow() + kDrainSwOnTime;
    auto const main = GetAmpsMain();
    // The three results are combined only below, so that one bad voltage does not keep the others
    // from being tested and logged.
    bool const vdd = CheckAmpsError(main, &AmpOld::CheckVddDrainSwOnMax, deadline, lgb::code::E202());
    bool const vdDrv = CheckAmpsError(main, &AmpOld::CheckVdDrvMax, deadline, lgb::code::E225());
    bool const vdPreDrv = CheckAmpsError(main, &AmpOld::CheckVdPreDrvMax, deadline, lgb::code::E226());
    // Vdd0 and Vdd1 are expected to be off at this point: OnStep2DrainOn enables them only after
    // this check has passed.
    CheckAmpsWarning(main, &AmpOld::CheckVdd0Off, lgb::code::W218(), deadline);
    CheckAmpsWarning(main, &AmpOld::CheckVdd1Off, lgb::code::W219(), deadline);
    bool const ok = vdd && vdDrv && vdPreDrv;
    if (ok) {
        KX_BL_LOG(info, "CheckAmpsForDrainSwOn " << main.size() << " main amp(s) passed");
    }
    return ok;
}

bool RfOperateBase::CheckAmpsForDrainSwOff() const
{
    // Now: each test is tried once, a slow decay is reported at once.
    TimePoint const deadline = monotonicNow();
    auto const main = GetAmpsMain();
    CheckAmpsWarning(main, &AmpOld::CheckVdd0Off, lgb::code::W220(), deadline);
    CheckAmpsWarning(main, &AmpOld::CheckVdd1Off, lgb::code::W221(), deadline);
    // Only a remaining Vdd fails the check; remaining Vdd0 or Vdd1 are warnings.
    bool const ok = CheckAmpsError(main, &AmpOld::CheckVddOff, deadline, lgb::code::E217());
    if (ok) {
        KX_BL_LOG(info, "CheckAmpsForDrainSwOff " << main.size() << " main amp(s) passed");
    }
    return ok;
}

bool RfOperateBase::CheckAmpsVddMin(TimePoint deadline) const
{
    struct MinTest
    {
        AmpCheck check;
        lgb::code::Code warning;
        lgb::code::Code error;
    };
    static MinTest const tests[] = {
        {&AmpOld::CheckVddDrainSwOnMin, lgb::code::W202(), lgb::code::E202()},
        {&AmpOld::CheckVdDrvMin, lgb::code::W225(), lgb::code::E225()},
        {&AmpOld::CheckVdPreDrvMin, lgb::code::W226(), lgb::code::E226()},
        {&AmpOld::CheckVdd0OnMin, lgb::code::W215(), lgb::code::E215()},
        {&AmpOld::CheckVdd1OnMin, lgb::code::W216(), lgb::code::E216()},
    };
    auto const main = GetAmpsMain();
    std::size_t const all = std::size(tests) * main.size();
    // Without main amplifiers the comparison below would be 0 < 0, and an empty list would count
    // as a failure.
    if (all == 0) {
        return true;
    }
    // One low voltage is a warning; only when every test of every main
    // amplifier failed is the last failure an error.
    std::size_t failed = 0;
    for (AmpOld* amp : main) {
        for (auto const& test : tests) {
            std::string const text = CheckAmp(*amp, test.check, deadline);
            if (text.empty()) {
                continue;
            }
            ++failed;
            // The failure is counted before the comparison, so the last one includes itself. Two
            // main amplifiers make 5 * 2 = 10 tests: nine failures give nine warnings and the
            // check passes; a tenth is entered with the error code and the check fails.
            AddLogbookEntry(failed == all ? test.error : test.warning, helper::ToParam(addressOf(*amp), text));
        }
    }
    bool const ok = EvalError(failed < all);
    if (!ok) {
        ErrorHandling();
    }
    return ok;
}

bool RfOperateBase::CheckAmpsVddOn() const
{
    // Shared by the minimum, maximum and warning tests below; those that come after it has passed
    // get one try per amplifier.
    TimePoint const deadline = monotonicNow() + kVddOnTime;
    auto const main = GetAmpsMain();
    bool const min = CheckAmpsVddMin(deadline);
    bool const vdd0 = CheckAmpsError(main, &AmpOld::CheckVdd0OnMax, deadline, lgb::code::E215());
    bool const vdd1 = CheckAmpsError(main, &AmpOld::CheckVdd1OnMax, deadline, lgb::code::E216());
    if (!(min && vdd0 && vdd1)) {
        return false;
    }
    KX_BL_LOG(info, "CheckAmpsVddOn " << main.size() << " main amp(s) passed");
    // These comparisons run only once the limits have passed, and they cannot fail the step.
    CheckAmpsWarning(main, &AmpOld::CheckVdd0ForVdd, lgb::code::W223(), deadline);
    CheckAmpsWarning(main, &AmpOld::CheckVdd1ForVdd, lgb::code::W224(), deadline);
    // Uses amps_ and not just the main amplifiers: the gate current is tested for the
    // pre-amplifiers too.
    CheckAmpsWarning(amps_, &AmpOld::CheckCurrGate, lgb::code::W97(), deadline);
    return true;
}

// Works in three passes: find the amplifiers whose +6 V is gone, switch off -6 V for just those,
// then test that -5 V went with it. An amplifier that fails the first pass is left out of the
// other two.
void RfOperateBase::CheckAndSetAmpsForP6VOff() const
{
    std::vector<AmpOld*> switchedOff;
    for (AmpOld* amp : GetAmpsMain()) {
        std::string const text = amp->CheckP6VIntSwitchedOff();
        if (text.empty()) {
            switchedOff.push_back(amp);
        } else {
            // -6 V stays on while +6 V is still there.
            AddLogbookEntry(lgb::code::W214(), helper::ToParam(addressOf(*amp), text));
        }
    }
    for (AmpOld* amp : switchedOff) {
        amp->OnOffM6V(false);
    }
    // Taken after the last switch-off, so each amplifier has at least 80 ms to decay and the waits
    // overlap instead of adding up.
    TimePoint const deadline = monotonicNow() + kM5VOffTime;
    for (AmpOld* amp : switchedOff) {
        std::string const text = CheckAmp(*amp, &AmpOld::CheckM5VOff, deadline);
        if (!text.empty()) {
            // -5 V did not follow: +6 V back on for that amplifier.
            AddLogbookEntry(lgb::code::W7(), helper::ToParam(addressOf(*amp), text));
            amp->OnOffP6V(true);
        }
    }
}

// Reads the supply once and returns an empty text if it is in the range for the unit's type, else
// a text with value and limits. With 20.0 to 24.0, a reading of 24.0 passes and 24.1 returns the
// text.
std::string RfOperateBase::CheckPabVdd(unsigned index) const
{
    PabRange range{};
    if (m_unit.IsTypeAB()) {
        range = {35.1, 45.7};
    } else if (m_unit.IsTypeCDEOrDE()) {
        range = {20.0, 24.0};
    } else if (m_unit.IsTypeFOrFG()) {
        range = {20.0, 24.0};
    } else {
        // A type without limits is not treated as a failed reading: the exception ends the polling
        // at once and leaves the step.
        TARVEL_THROW(tarvel::system::OutOfRange,
                     "CheckPabVdd for " + m_unit.TypeStrQuoted() + " no vddPs min/max specified");
    }
    IAcbIn const& in = m_unit.hw().acbIn();
    // Every index other than 0 reads VddPs1.
    double const value = index != 0 ? in.VddPs1() : in.VddPs0();
    std::string const text = "vddPs" + std::to_string(index) + "=" + voltStr(value) + " min=" + voltStr(range.min) +
                             " max=" + voltStr(range.max) + " for " + m_unit.TypeStrQuoted();
    if (value < range.min || value > range.max) {
        return text;
    }
    // Logged only on success. Failed readings are returned silently, so polling does not fill the
    // log.
    KX_BL_LOG(info, "CheckPabVdd " << text);
    return {};
}

bool RfOperateBase::CheckPabVdd(TimePoint deadline, unsigned index) const
{
    std::string text = CheckPabVdd(index);
    while (!text.empty()) {
        if (monotonicNow() >= deadline) {
            // Only the reading that was current when time ran out is entered, with the index as
            // value and the text as service information.
            AddLogbookEntry(lgb::code::E73(), index, text);
            return false;
        }
        Ifs().Sleep(TIMEOUT_SLICE, false);
        text = CheckPabVdd(index);
    }
    return true;
}

bool RfOperateBase::CheckPabsVdd(TimePoint deadline) const
{
    std::vector<Task> tasks;
    // Null entries too: the test reads the ACB's inputs only.
    for (auto const& entry : pabs_) {
        unsigned const index = entry.first;
        // The tasks run one after another against the same deadline, so a PAB that never passes
        // leaves the later ones a single try.
        tasks.emplace_back([this, deadline, index] { return CheckPabVdd(deadline, index); });
    }
    return ExecuteAndHandleErrors(tasks);
}

bool RfOperateBase::onStep2CheckVoltages() const
{
    if (!CheckPabsVdd(monotonicNow() + kPabVddTime)) {
        return false;
    }
    // Taken only now, so time spent waiting for the PABs is not lost to the amplifiers. Together
    // the two budgets allow about 2160 + 1660 = 3820 ms.
    TimePoint const deadline = monotonicNow() + kAmpVoltagesTime;
    // -5 V is tested on all amplifiers, +6 V on the main ones and Vdd on the pre-amplifiers only.
    // The Vdd of the main amplifiers is tested later, once the drain switches are on.
    bool const m5v = CheckAmpsError(amps_, &AmpOld::CheckM5V, deadline, lgb::code::E7());
    bool const p6v = CheckAmpsError(GetAmpsMain(), &AmpOld::CheckP6VIntSwitched, deadline, lgb::code::E214());
    bool const vddPre = CheckAmpsError(GetAmpsPre(), &AmpOld::CheckVddRelayOn, deadline, lgb::code::E202());
    if (!(m5v && p6v && vddPre)) {
        return false;
    }
    KX_BL_LOG(info, "onStep2CheckVoltages " << amps_.size() << " amp(s) passed");
    return true;
}

bool RfOperateBase::OnStep2DrainOn() const
{
    KX_BL_LOG(info, "OnStep2DrainOn");
    // The order is essential: drain on, test while Vdd0 and Vdd1 are still off, enable them, test
    // again. The first failure stops the chain, and whatever is on by then stays on; nothing is
    // switched back here.
    return SetPabsDrain(true) && CheckAmpsForDrainSwOn() && SetAmpsVddOff(false) && CheckAmpsVddOn();
}

} // namespace businesslogic::vtx

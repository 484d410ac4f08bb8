/*
 * Supervises one preamplifier board and carries out its part of switching RF on and off. The
 * constructor fills tables of rows, each tying a field of a board reading to a window, its codes
 * and a failure counter. A periodic check copies the current reading, turns the rows into range
 * checks and leaves the evaluation to the base class, while the status lines go through objects
 * that remember whether they were already reported. The sequence steps use separate rows without
 * counters, or write calibration values, gain and operating state to the board. Counters and
 * status lines are shared between threads under one mutex, and reset is what arms them again.
 */
#include "unit/hw/amps/fg/AmpPreFg.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "BusinessLog.h"
#include "TarvelVop/converter/vtx/enums/fg/DacAmpPre.h"
#include "TarvelVop/converter/vtx/structs/fg/PreAmpAssemblyCal.h"
#include "businesslogic/vtx/StringUtils.h"
#include "helper/LimitsHelper.h"
#include "helper/Texts.h"
#include "lgb/code/Codes.h"

namespace businesslogic::vtx {

namespace {

using tarvel::vop::vtx::enums::OpStateAmpOut;
using tarvel::vop::vtx::enums::fg::DacAmpPre;
using tarvel::vop::vtx::enums::limits::Currents;
using tarvel::vop::vtx::enums::limits::Temps;
using tarvel::vop::vtx::structs::fg::PreAmpAssemblyCal;
using PreAmpVoltage = AmpPreFg::PreAmpVoltage;
using PreAmpCurrent = AmpPreFg::PreAmpCurrent;
using PreAmpTemperature = AmpPreFg::PreAmpTemperature;
using VoltRow = VoltToCheckTmpl<PreAmpVoltage>;

// The operation must be a string literal, because it is joined to its neighbours by literal
// concatenation. The second argument follows a stream operator, so it may itself be a chain of
// stream insertions.
#define KX_PRE_DEBUG(operation, stream_expr) \
    KX_BL_LOG(debug, "src/unit/hw/amps/fg/AmpPreFg:" operation " " << stream_expr)

// Stands for a bound that does not apply and for a mean that cannot be formed. NaN compares
// unequal even to itself, so code that looks for it must use std::isnan and not ==.
constexpr double none = std::numeric_limits<double>::quiet_NaN();

/// The full-scale value the reference DAC is written with before its
/// calibrated value.
constexpr unsigned int dacFullScale = 0xFFF;

// A row has two code slots. A supply puts the same code in both, whereas the drain currents in the
// constructor give two different ones.
VoltRow voltRow(std::string name, double min, double max, lgb::code::Code const& code, double PreAmpVoltage::*field)
{
    return {{{std::move(name), min, max}, code, code}, field};
}

// The windows of the step-2 checks, in volts.

std::vector<VoltRow> beforeVoltageRows()
{
    // The drain supply has an upper bound only, and it is tighter than in the periodic check,
    // which accepts 20.0 to 35.0 V. A reading of 28 V therefore fails here with E202 but is fine
    // for checkVoltages. The 10 V and 15 V rows carry warning codes, so they are reported without
    // failing the step.
    return {
        voltRow("vddPreMon", none, 24.0, lgb::code::E202(), &PreAmpVoltage::vddPreMon),
        voltRow("p5vFiltMon", 4.5, 5.5, lgb::code::E287(), &PreAmpVoltage::p5vFiltMon),
        voltRow("vddPre10vMon", 9.0, 11.0, lgb::code::W288(), &PreAmpVoltage::vddPre10vMon),
        voltRow("vddPre15vMon", 14.0, 16.0, lgb::code::W289(), &PreAmpVoltage::vddPre15vMon),
    };
}

std::vector<VoltRow> stepTwoVoltageRows()
{
    // Both windows are the same as in the periodic check, but the codes are errors here and
    // warnings there (W300, W286). A 3.5 V supply reading 3.0 V stops the sequence at this step,
    // while during supervision it does not make checkVoltages answer false.
    return {
        voltRow("m6vAcbMon", -6.5, -5.5, lgb::code::E285(), &PreAmpVoltage::m6vAcbMon),
        voltRow("p3v5FiltMon", 3.2, 3.8, lgb::code::E286(), &PreAmpVoltage::p3v5FiltMon),
    };
}

/// The supervised supplies, each row counted alone.
VoltToCheckRepTmpl<PreAmpVoltage> supplyRow(std::string name, double min, double max, lgb::code::Code const& code,
                                            double PreAmpVoltage::*field,
                                            Module<IAmpPreFg, hw::IPreAmpFg>::RepetitionFunction const& repetition)
{
    // Each call creates a new counter, so a supply that keeps failing does not use up the
    // repetitions of another. The row owns the counter through a unique_ptr and can therefore be
    // moved but not copied.
    return {voltRow(std::move(name), min, max, code, field),
            std::make_unique<helper::CheckRepetition>(2, repetition)};
}

char const* potiName(tarvel::vop::vtx::enums::fg::PotiAmpPre poti)
{
    using tarvel::vop::vtx::enums::fg::PotiAmpPre;
    // There is no default branch, so a compiler can warn when an enumerator is added without a
    // name. The return after the switch covers values that match no case.
    switch (poti) {
    case PotiAmpPre::vGateCha3024:
        return "vGateCha3024";
    case PotiAmpPre::vGateHmc998:
        return "vGateHmc998";
    case PotiAmpPre::vGateHmc994:
        return "vGateHmc994";
    case PotiAmpPre::scalePwrInC:
        return "scalePwrInC";
    }
    return "";
}

/// The code of a refused gate-bias potentiometer; none for scalePwrInC.
std::optional<lgb::code::Code> potiCode(tarvel::vop::vtx::enums::fg::PotiAmpPre poti)
{
    using tarvel::vop::vtx::enums::fg::PotiAmpPre;
    switch (poti) {
    case PotiAmpPre::vGateCha3024:
        return lgb::code::E207();
    case PotiAmpPre::vGateHmc998:
        return lgb::code::E208();
    case PotiAmpPre::vGateHmc994:
        return lgb::code::E209();
    case PotiAmpPre::scalePwrInC:
        break;
    }
    // Without a code setPoti still logs the refusal and answers false, but writes nothing to the
    // logbook.
    return std::nullopt;
}

/// The calibration keeps its settings in 64-bit fields; the board takes
/// 32-bit values.
unsigned int setting(std::uint64_t value)
{
    // The conversion keeps the low 32 bits and does not test the range: 0x100000005 would become
    // 5. The calibration values must therefore fit into 32 bits.
    return static_cast<unsigned int>(value);
}

} // namespace

// The rows call repetition() of the base class, which works because the base is constructed before
// the members. Of the callbacks only the interlock functions are handed on. A row with a warning
// code, such as preOven with W1, is counted like the others but cannot make its check answer
// false.
AmpPreFg::AmpPreFg(hw::IPreAmpFg& board, AmpCallbacks const& callbacks)
    : Amp(board, callbacks.interlockFunctions),
      m_temps{{
          {"preSense", lgb::code::E1(), [](PreAmpTemperature const& t) { return t.preSense; },
           std::make_unique<helper::CheckRepetition>(2, repetition()), Temps::fgPreMax},
          {"preOven", lgb::code::W1(), [](PreAmpTemperature const& t) { return t.preOven; },
           std::make_unique<helper::CheckRepetition>(2, repetition()), Temps::fgPreOvenMax},
      }},
      m_volts{{
          supplyRow("m6vAcbMon", -6.5, -5.5, lgb::code::W300(), &PreAmpVoltage::m6vAcbMon, repetition()),
          supplyRow("p6vAcbMon", 5.5, 6.5, lgb::code::W303(), &PreAmpVoltage::p6vAcbMon, repetition()),
          supplyRow("p3v5FiltMon", 3.2, 3.8, lgb::code::W286(), &PreAmpVoltage::p3v5FiltMon, repetition()),
          supplyRow("p5vFiltMon", 4.5, 6.5, lgb::code::E287(), &PreAmpVoltage::p5vFiltMon, repetition()),
          supplyRow("vddPre10vMon", 9.0, 11.0, lgb::code::E288(), &PreAmpVoltage::vddPre10vMon, repetition()),
          supplyRow("vddPre15vMon", 14.0, 16.0, lgb::code::E289(), &PreAmpVoltage::vddPre15vMon, repetition()),
          supplyRow("vddPreMon", 20.0, 35.0, lgb::code::E301(), &PreAmpVoltage::vddPreMon, repetition()),
      }},
      // The bounds come from the unit's limits at each check.
      m_currents{{
          {{{{"d1Hmc998Mon", none, none}, lgb::code::E305(), lgb::code::E306()}, &PreAmpCurrent::d1Hmc998Mon},
           Currents::fgPreHmc998Min,
           Currents::fgPreHmc998Max,
           std::make_unique<helper::CheckRepetition>(2, repetition())},
          {{{{"d1Hmc994Mon", none, none}, lgb::code::E307(), lgb::code::E308()}, &PreAmpCurrent::d1Hmc994Mon},
           Currents::fgPreHmc994Min,
           Currents::fgPreHmc994Max,
           std::make_unique<helper::CheckRepetition>(2, repetition())},
      }},
      m_tempFail(lgb::code::E309(), "preTempFail"),
      m_rfOverdrive(lgb::code::E310(), "preRfOverdrive"),
      m_vgFail(lgb::code::E311(), "preVgFail")
{
}

bool AmpPreFg::init()
{
    return true;
}

void AmpPreFg::reset()
{
    KX_PRE_DEBUG("reset", idStr());
    // One lock spans all the loops and the fault lines, so a check on another thread runs either
    // wholly before or wholly after the reset and never with half the counters cleared.
    std::lock_guard lock(m_mutex);
    for (auto const& row : m_temps) {
        // The row is const, but a unique_ptr does not pass constness on to its target, so the
        // counter can still be changed.
        row.repetition->reset();
    }
    for (auto const& row : m_volts) {
        row.repetition->reset();
    }
    for (auto const& row : m_currents) {
        row.repetition->reset();
    }
    m_tempFail.reset();
    m_rfOverdrive.reset();
    m_vgFail.reset();
}

std::optional<AmpPreFg::PreAmpTemperature> AmpPreFg::temps() const
{
    return board().in().temp().value();
}

bool AmpPreFg::checkTemperatures(ILimitsTempGet const& limits)
{
    // The board is read before the lock is taken, so the mutex is not held during the access. The
    // list is built and evaluated under the lock because its entries work with the shared
    // counters.
    std::optional<PreAmpTemperature> const reading = temps();
    std::lock_guard lock(m_mutex);
    std::vector<hw::ToCheckRangeRepetition> list;
    for (auto const& row : m_temps) {
        list.push_back(hw::tempCheck(row, reading, limits));
    }
    KX_PRE_DEBUG("checkTemperatures", list.size() << " temps");
    return checkTemps(list);
}

bool AmpPreFg::checkVoltages()
{
    std::optional<PreAmpVoltage> const reading = board().in().volt().value();
    std::lock_guard lock(m_mutex);
    std::vector<hw::ToCheckRangeRepetition> list;
    hw::makeToCheckRange(list, m_volts, reading);
    KX_PRE_DEBUG("checkVoltages", list.size() << " volts");
    return checkVolts(list);
}

bool AmpPreFg::checkCurrents(bool unmuteCompleted, ILimitsCurrentGet const& limits)
{
    std::optional<PreAmpCurrent> const reading = board().in().curr().value();
    std::lock_guard lock(m_mutex);
    std::vector<hw::ToCheckRangeRepetition> list;
    hw::makeToCheckRange(list, m_currents, reading);
    // The loop pairs list[index] with m_currents[index]. That needs the list to be empty
    // beforehand and makeToCheckRange to add one entry for each row in table order.
    for (std::size_t index = 0; index < list.size(); ++index) {
        // A drain current is low until the unmute has completed.
        list[index].min = unmuteCompleted ? helper::getLimit(limits, m_currents[index].lowerLimit) : none;
        // The upper limit applies before the unmute as well, so too high a current is noticed at
        // any time. Both bounds replace the NaN placeholders of the table and must be set before
        // checkCurrs evaluates the list.
        list[index].max = helper::getLimit(limits, m_currents[index].upperLimit);
    }
    KX_PRE_DEBUG("checkCurrents",
                 list.size() << " drains for unmuteCompleted=" << (unmuteCompleted ? 1 : 0));
    return checkCurrs(list);
}

bool AmpPreFg::checkGpios()
{
    std::optional<PreAmpGpio> const gpio = board().in().gpio().value();
    if (!gpio) {
        // The error line is limited to one a minute, while the debug line appears at every run.
        // The fault lines are left untouched, so one already reported before the reading went
        // missing is not reported as new when it returns still set.
        KX_BL_LOG_1MIN(error, "checkGpios " << idStr() << " not available");
        KX_PRE_DEBUG("checkGpios", idStr() << " not available");
        return true;
    }
    std::lock_guard lock(m_mutex);
    // The three results are stored before they are combined. Calling the checks directly within
    // the && expression would skip the later lines after the first failure; with preTempFail and
    // preVgFail newly set together, E309 and E311 are both written in this run.
    bool const tempOk = m_tempFail.check(gpio->preTempFail, logbook(), idStr());
    bool const overdriveOk = m_rfOverdrive.check(gpio->preRfOverdrive, logbook(), idStr());
    bool const vgOk = m_vgFail.check(gpio->preVgFail, logbook(), idStr());
    return tempOk && overdriveOk && vgOk;
}

double AmpPreFg::temperatureMax()
{
    std::optional<PreAmpTemperature> const reading = temps();
    // For a floating-point type min() is the smallest positive normalised value, about 2.2e-308,
    // and not the most negative one. A preSense of -5 degrees thus yields practically 0.
    double const lowest = std::numeric_limits<double>::min();
    if (!reading) {
        return lowest;
    }
    // The argument order matters for NaN: std::max returns its first argument unless that is
    // smaller, so a NaN preSense is passed on instead of being replaced by the lower bound.
    return std::max(reading->preSense, lowest);
}

double AmpPreFg::temperatureAverage()
{
    std::optional<PreAmpTemperature> const reading = temps();
    if (!reading) {
        return none;
    }
    // The three sensors have equal weight: 30, 36 and 42 give 36. A NaN in one of them makes the
    // whole mean NaN.
    return (reading->preRef + reading->preSense + reading->preOven) / 3.0;
}

// ---- step 2

bool AmpPreFg::onStep2SetProtectionThresholds(BiasCurrents const& /*thresholds*/)
{
    PreAmpAssemblyCal const cal = board().tp().assemblyCal().value();
    // One copy serves all the writes below, so the references come from the same state of the
    // calibration.
    preOdrRef(setting(cal.odrRef));
    preTempRef(setting(cal.tempRef));
    // Full scale first, then the calibrated reference.
    preDacVref(dacFullScale);
    preDacVref(setting(cal.vRef));
    // A refused reference is a warning: the sequence goes on.
    return true;
}

namespace {

/// One reference DAC, logged as "<name> <id> <value>"; a refusal is
/// written as `code` with "<name> <value>".
void writeReferenceDac(hw::IPreAmpFg& board, HwLogbook& logbook, std::string const& id, DacAmpPre dac,
                       char const* name, lgb::code::Code const& code, unsigned int value)
{
    if (board.out().dacSet(dac, value)) {
        KX_BL_LOG(info, name << " " << id << " " << value);
        return;
    }
    KX_BL_LOG(error, name << " " << id << " " << value << " failed");
    logbook.write(code, createStr(name, " ", value));
}

} // namespace

void AmpPreFg::preTempRef(unsigned int value)
{
    writeReferenceDac(board(), logbook(), idStr(), DacAmpPre::tempRef, "preTempRef", lgb::code::W291(), value);
}

void AmpPreFg::preOdrRef(unsigned int value)
{
    writeReferenceDac(board(), logbook(), idStr(), DacAmpPre::odrRef, "preOdrRef", lgb::code::W290(), value);
}

void AmpPreFg::preDacVref(unsigned int value)
{
    writeReferenceDac(board(), logbook(), idStr(), DacAmpPre::dacVref, "preDacVref", lgb::code::W284(), value);
}

bool AmpPreFg::onStep2SetConstBiasCurrents(BiasCurrents const& /*currents*/)
{
    PreAmpAssemblyCal const cal = board().tp().assemblyCal().value();
    // The && chain moves on only after the board has accepted a value, and nothing is rolled back.
    // If vGateHmc998 is refused, vGateCha3024 keeps its new value, vGateHmc994 is not written and
    // E208 is the code.
    return setPoti(PotiAmpPre::vGateCha3024, setting(cal.vGateCha3024)) &&
           setPoti(PotiAmpPre::vGateHmc998, setting(cal.vGateHmc998)) &&
           setPoti(PotiAmpPre::vGateHmc994, setting(cal.vGateHmc994));
}

bool AmpPreFg::setPoti(PotiAmpPre poti, unsigned int value)
{
    // The text is built once so that the log line and the logbook entry name the same board,
    // potentiometer and value.
    std::string const text = createStr(idStr(), " ", potiName(poti), " ", value);
    if (board().out().potiSet(poti, value)) {
        KX_BL_LOG(info, "setPoti " << text);
        return true;
    }
    KX_BL_LOG(error, "setPoti " << text << " failed");
    if (std::optional<lgb::code::Code> const code = potiCode(poti)) {
        logbook().write(*code, text);
    }
    return false;
}

bool AmpPreFg::checkVolts(TimePoint const& deadline, std::vector<VoltToCheckTmpl<PreAmpVoltage>> const& rows)
{
    // The explicit this-> is needed because the new variable already hides the method of the same
    // name inside its own initialiser. The lambda below then needs only this reference.
    hw::IPreAmpFg const& board = this->board();
    // The reading is passed as a function and not as a value: a single copy taken here would never
    // show a supply that settles during the wait.
    return checkVoltagesByTime(
        deadline, hw::freshChecks<PreAmpVoltage>(rows, [&board] { return board.in().volt().value(); }), true);
}

bool AmpPreFg::onStep2CheckBeforeVoltage(TimePoint const& deadline)
{
    return checkVolts(deadline, beforeVoltageRows());
}

bool AmpPreFg::onStep2CheckVoltages(TimePoint const& deadline)
{
    return checkVolts(deadline, stepTwoVoltageRows());
}

// ---- step 3 and off

bool AmpPreFg::onStep3CheckInputLevel()
{
    std::optional<PreAmpGpio> const gpio = board().in().gpio().value();
    if (gpio) {
        KX_BL_LOG(info, "onStep3CheckInputLevel " << idStr() << " preRfOverdrive=" << (gpio->preRfOverdrive ? 1 : 0));
    }
    // An overdrive is checkGpios' to report.
    return true;
}

bool AmpPreFg::onStep3SetInitialGain(double gainDb)
{
    // The formatted text serves only the log and the logbook; the board receives gainDb unchanged.
    std::string const gain = decibelStr<1>(gainDb);
    if (board().initGain(gainDb)) {
        KX_BL_LOG(info, "onStep3SetInitialGain " << idStr() << " " << gain);
        return true;
    }
    KX_BL_LOG(error, "onStep3SetInitialGain " << idStr() << " " << gain << " failed");
    logbook().write(lgb::code::E14(), textAndSupplement(gain, "onStep3SetInitialGain"));
    return false;
}

// A refusal cannot reach the caller from here and no code is written. A caller that needs the
// outcome can use gainSet, which makes the same board call and returns its answer.
void AmpPreFg::onStep3SetTargetGain(double gainDb)
{
    std::string const gain = decibelStr<1>(gainDb);
    if (board().gain(gainDb)) {
        KX_BL_LOG(info, "onStep3SetTargetGain " << idStr() << " " << gain);
    } else {
        KX_BL_LOG(error, "onStep3SetTargetGain " << idStr() << " " << gain << " failed");
    }
}

bool AmpPreFg::onStep3SetOperate()
{
    // opState writes the code of a refusal itself, so the result is only handed on.
    return opState(OpStateAmpOut::operate, true);
}

void AmpPreFg::offStep1SetPowerOff()
{
    // The slot has no result: a refusal is the E10 that opState writes.
    opState(OpStateAmpOut::off, true);
}

double AmpPreFg::gainMin() const
{
    return board().gainMin();
}

double AmpPreFg::gainMax() const
{
    return board().gainMax();
}

bool AmpPreFg::gainSet(double gainDb)
{
    // The value goes to the board as given, without being compared with gainMin or gainMax here,
    // and a refusal is neither logged nor written to the logbook.
    return board().gain(gainDb);
}

double AmpPreFg::gain0dB() const
{
    return board().gain0dB();
}

#undef KX_PRE_DEBUG

} // namespace businesslogic::vtx

/*
 * Supervises one FG main amplifier board and carries out its steps of the RF-on and RF-off
 * sequences. The cyclic checks copy the board's latest reading, pair it with table rows and their
 * repetition counters and run the range checks on that list, under the mutex that reset also
 * takes. The sequence steps write single outputs or poll fresh readings up to a deadline, and turn
 * refusals into logbook errors or warnings. Bias set points are a percentage of maxima that have
 * to be stored beforehand. Apart from all this, a listener connected in init writes the fault
 * lines as the board delivers them, until the destructor cuts it off.
 */
#include "unit/hw/amps/fg/AmpMainFg.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <numeric>
#include <utility>

#include "BusinessLog.h"
#include "businesslogic/vtx/StringUtils.h"
#include "helper/LimitsHelper.h"
#include "helper/Out.h"
#include "helper/Texts.h"
#include "lgb/code/Codes.h"
#include "unit/RfInhibitGuard.h"

namespace businesslogic::vtx {

namespace {

using tarvel::vop::vtx::enums::limits::Currents;
using tarvel::vop::vtx::enums::limits::Temps;
using MainAmpVoltage = AmpMainFg::MainAmpVoltage;
using MainAmpTransistors = AmpMainFg::MainAmpTransistors;
using MainAmpTemperature = AmpMainFg::MainAmpTemperature;

// `operation` has to be a string literal, because it is joined to the neighbouring literals;
// `stream_expr` may itself contain further << parts.
#define KX_FG_DEBUG(operation, stream_expr) \
    KX_BL_LOG(debug, "src/unit/hw/amps/fg/AmpMainFg:" operation " " << stream_expr)

// Marks the open side of a range: a NaN bound is not tested, so {20.0, none} is a pure minimum.
constexpr double none = std::numeric_limits<double>::quiet_NaN();

/// The fixed range of the driver gate current, in mA.
constexpr double drvGateMinMa = -2.0;
constexpr double drvGateMaxMa = 5.0;

/// A range whose codes below and above are the same.
hw::CheckRange range(std::string name, double min, double max, lgb::code::Code const& code)
{
    // The name is moved into the inner range first; the code is then given twice, once for below
    // and once for above.
    hw::Range limits{std::move(name), min, max};
    return {std::move(limits), code, code};
}

// The index is used as it comes, without a bounds check; the table rows pass 0, 2 and 4.
double pasTemperature(MainAmpTransistors const& reading, std::size_t index)
{
    return reading.pas[index].temperature;
}

} // namespace

/// What the fault-line listener shares with its module.
struct AmpMainFg::FaultLineListener
{
    // Guards `module` and is held while the listener writes: the module's
    // destructor takes it to wait for a running listener, then cuts it off.
    std::mutex mutex;
    // Set at the end of the module's constructor and null again once its destructor has run; null
    // tells the listener to write nothing.
    AmpMainFg* module = nullptr;
    /// Used by the module's own thread only (init, destructor).
    boost::signals2::connection connection;
};

// Minimum and maximum count apart, so a value that is too low once and too high the next time does
// not add up to one run of failures.
AmpMainFg::ToCheckMinMaxRep::ToCheckMinMaxRep(RepetitionFunction const& repetition)
    : min(std::make_unique<helper::CheckRepetition>(2, repetition)),
      max(std::make_unique<helper::CheckRepetition>(2, repetition))
{
}

void AmpMainFg::ToCheckMinMaxRep::reset() const
{
    min->reset();
    max->reset();
}

// Every table row owns its own counter, so the two rows of one voltage count independently: a
// vddMon of 22 V fails only the 24 V row (E302), 19 V fails the 20 V row (W302) as well. Of the
// power transistors only pas[0], pas[2] and pas[4] have a temperature row, while
// temperatureAverage and temperatureMax take in all six. m_drvGate receives plain pointers into
// m_drvGateCounters, so the counters must be declared before it in the class and stay in place as
// long as it does.
AmpMainFg::AmpMainFg(hw::IMainAmpFg& board, AmpCallbacks const& callbacks)
    : Amp(board, callbacks.interlockFunctions),
      m_callbacks(callbacks),
      m_pixiTemps{{
          {"pixi[0]", lgb::code::E1(), [](MainAmpTemperature const& t) { return t.pixi[0]; },
           std::make_unique<helper::CheckRepetition>(2, repetition()), Temps::fgMainPixiMax},
          {"pixi[1]", lgb::code::E1(), [](MainAmpTemperature const& t) { return t.pixi[1]; },
           std::make_unique<helper::CheckRepetition>(2, repetition()), Temps::fgMainPixiMax},
      }},
      m_transistorTemps{{
          {"pas[0]", lgb::code::E1(), [](MainAmpTransistors const& t) { return pasTemperature(t, 0); },
           std::make_unique<helper::CheckRepetition>(2, repetition()), Temps::fgMainTransMax},
          {"pas[2]", lgb::code::E1(), [](MainAmpTransistors const& t) { return pasTemperature(t, 2); },
           std::make_unique<helper::CheckRepetition>(2, repetition()), Temps::fgMainTransMax},
          {"pas[4]", lgb::code::E1(), [](MainAmpTransistors const& t) { return pasTemperature(t, 4); },
           std::make_unique<helper::CheckRepetition>(2, repetition()), Temps::fgMainTransMax},
          {"drv", lgb::code::E1(), [](MainAmpTransistors const& t) { return t.drv.temperature; },
           std::make_unique<helper::CheckRepetition>(2, repetition()), Temps::fgMainDrvMax},
      }},
      // The Vdd rows are minima: the supply runs at about 28 V, and a warning
      // below 20 V comes with the error below 24 V, each row counted alone.
      m_volts{{
          {{{{"vddMon", 20.0, none}, lgb::code::W302(), lgb::code::W302()}, &MainAmpVoltage::vddMon},
           std::make_unique<helper::CheckRepetition>(2, repetition())},
          {{{{"vddMon", 24.0, none}, lgb::code::E302(), lgb::code::E302()}, &MainAmpVoltage::vddMon},
           std::make_unique<helper::CheckRepetition>(2, repetition())},
          {{{{"vddSwMon", 20.0, none}, lgb::code::W296(), lgb::code::W296()}, &MainAmpVoltage::vddSwMon},
           std::make_unique<helper::CheckRepetition>(2, repetition())},
          {{{{"vddSwMon", 24.0, none}, lgb::code::E296(), lgb::code::E296()}, &MainAmpVoltage::vddSwMon},
           std::make_unique<helper::CheckRepetition>(2, repetition())},
          {{{{"preMon", 14.0, 16.0}, lgb::code::E297(), lgb::code::E297()}, &MainAmpVoltage::preMon},
           std::make_unique<helper::CheckRepetition>(2, repetition())},
          {{{{"m5FiltMon", -5.5, -4.5}, lgb::code::W7(), lgb::code::W7()}, &MainAmpVoltage::m5FiltMon},
           std::make_unique<helper::CheckRepetition>(2, repetition())},
          {{{{"m6vModMon", -7.0, -6.0}, lgb::code::W285(), lgb::code::W285()}, &MainAmpVoltage::m6vModMon},
           std::make_unique<helper::CheckRepetition>(2, repetition())},
          {{{{"m6vAcbMon", -6.5, -5.5}, lgb::code::W300(), lgb::code::W300()}, &MainAmpVoltage::m6vAcbMon},
           std::make_unique<helper::CheckRepetition>(2, repetition())},
          {{{{"m3v5FiltMon", -3.8, -3.2}, lgb::code::W294(), lgb::code::W294()}, &MainAmpVoltage::m3v5FiltMon},
           std::make_unique<helper::CheckRepetition>(2, repetition())},
          {{{{"p5FiltMon", 4.5, 5.5}, lgb::code::W287(), lgb::code::W287()}, &MainAmpVoltage::p5FiltMon},
           std::make_unique<helper::CheckRepetition>(2, repetition())},
          {{{{"p6vAcbMon", 5.5, 6.5}, lgb::code::W303(), lgb::code::W303()}, &MainAmpVoltage::p6vAcbMon},
           std::make_unique<helper::CheckRepetition>(2, repetition())},
          {{{{"p3v5Mon", 3.2, 3.8}, lgb::code::W286(), lgb::code::W286()}, &MainAmpVoltage::p3v5Mon},
           std::make_unique<helper::CheckRepetition>(2, repetition())},
          {{{{"p7vModMon", 6.5, 7.5}, lgb::code::W304(), lgb::code::W304()}, &MainAmpVoltage::p7vModMon},
           std::make_unique<helper::CheckRepetition>(2, repetition())},
      }},
      m_preDrain(repetition()),
      m_drvDrain(repetition()),
      m_drvGateCounters(repetition()),
      m_drvGate(m_drvGateCounters.min.get(), m_drvGateCounters.max.get()),
      m_tempFail(lgb::code::E309(), "tempFail"),
      m_vgFail(lgb::code::E311(), "vgFail"),
      m_listener(std::make_shared<FaultLineListener>())
{
    // Each transistor gets its index, two counters of its own and a log function that captures
    // this module. The transistors are owned by the module, which therefore has to stay at its
    // address; the deleted copy operations of the base see to that.
    for (unsigned index = 0; index < m_transistors.size(); ++index) {
        m_transistors[index] = std::make_unique<AmpPowerTransistor>(
            index, [this](lgb::code::Code const& code, std::string const& text) { logbook().write(code, text); },
            std::make_unique<helper::CheckRepetition>(2, repetition()),
            std::make_unique<helper::CheckRepetition>(2, repetition()));
    }
    // No lock is needed yet: the listener is connected only in init, so nobody else can see the
    // pointer here.
    m_listener->module = this;
}

// Must not run from inside the fault-line listener, because that thread already holds the mutex
// locked below.
AmpMainFg::~AmpMainFg()
{
    // A disconnect does not wait for a listener already running on the
    // board's thread: taking its lock does, and the cleared pointer keeps a
    // later one off this module (the board outlives it).
    m_listener->connection.disconnect();
    // Released at the end of this body, before the members are destroyed. A slot still running
    // holds its own shared pointer, so the mutex outlives the module if it has to.
    std::lock_guard lock(m_listener->mutex);
    m_listener->module = nullptr;
}

// Only connects the listener and sends nothing to the board, so there is no failure to report and
// the answer is true.
bool AmpMainFg::init()
{
    // Drops the connection of an earlier init, otherwise a second call would leave two listeners
    // and double entries. On the first call the connection is empty and this does nothing.
    m_listener->connection.disconnect();
    m_listener->connection =
        board().in().gpio().connect([listener = m_listener](std::optional<MainAmpGpio> const& gpio) {
            // An empty reading says nothing about the fault lines, so it is passed over without
            // taking the lock.
            if (!gpio) {
                return;
            }
            // Taken before the pointer is tested and kept while writing, so the destructor cannot
            // clear the module between the test and the use.
            std::lock_guard lock(listener->mutex);
            if (listener->module == nullptr) {
                return;
            }
            // On the board's delivery thread, inside the value's assignment:
            // nothing may leave this slot.
            try {
                listener->module->writeFaultLines(*gpio);
            } catch (std::exception const& e) {
                KX_BL_LOG(error, "init fault-line listener failed: " << e.what());
            } catch (...) {
                KX_BL_LOG(error, "init fault-line listener failed");
            }
        });
    return true;
}

// Keeps no memory of earlier readings: each call with a line set writes again, as a service entry.
// The counted supervision of the same two lines, with E309 and E311, is done by checkGpios.
void AmpMainFg::writeFaultLines(MainAmpGpio const& gpio)
{
    std::string const address = createStr(addr());
    if (gpio.tempFail) {
        logbook().writeService(lgb::code::EService(), "Temp Fail occured for amp " + address);
    }
    // Tested on its own, not as an alternative to tempFail, so one reading can lead to two
    // entries.
    if (gpio.vgFail) {
        logbook().writeService(lgb::code::EService(), "VG Fail occured for amp " + address);
    }
}

// Clears the failure counts only; the bias maxima and the result kept for the minimum check stay.
// The lock keeps a running check from having its counters cleared halfway through its list.
void AmpMainFg::reset()
{
    KX_FG_DEBUG("reset", idStr());
    std::lock_guard lock(m_mutex);
    for (auto const& row : m_pixiTemps) {
        row.repetition->reset();
    }
    for (auto const& row : m_transistorTemps) {
        row.repetition->reset();
    }
    for (auto const& row : m_volts) {
        row.repetition->reset();
    }
    m_preDrain.reset();
    m_drvDrain.reset();
    m_drvGate.reset();
    // The per-transistor counters were moved into these objects at construction, so they can be
    // reset only through them.
    for (auto const& transistor : m_transistors) {
        transistor->reset();
    }
    m_tempFail.reset();
    m_vgFail.reset();
}

// Builds six entries, two for the pixi sensors and four for the transistors, and asks the unit's
// limits anew on each call, so a changed limit takes effect at the next check.
bool AmpMainFg::checkTemperatures(ILimitsTempGet const& limits)
{
    // Both readings are copied before the lock is taken, so the board is not asked while the mutex
    // is held. The list entries refer to these copies, which have to stay in scope until
    // checkTemps has returned.
    std::optional<MainAmpTemperature> const temps = board().in().temp().value();
    std::optional<MainAmpTransistors> const transistors = board().in().transistor().value();
    std::lock_guard lock(m_mutex);
    std::vector<hw::ToCheckRangeRepetition> list;
    for (auto const& row : m_pixiTemps) {
        list.push_back(hw::tempCheck(row, temps, limits));
    }
    for (auto const& row : m_transistorTemps) {
        list.push_back(hw::tempCheck(row, transistors, limits));
    }
    KX_FG_DEBUG("checkTemperatures", list.size() << " temps");
    return checkTemps(list);
}

bool AmpMainFg::checkVoltages()
{
    // One copy serves all thirteen rows, so the warning and error rows of one voltage judge the
    // same measurement. If it is empty, the rows are still listed and their value functions return
    // no value.
    std::optional<MainAmpVoltage> const volts = board().in().volt().value();
    std::lock_guard lock(m_mutex);
    std::vector<hw::ToCheckRangeRepetition> list;
    hw::makeToCheckRange(list, m_volts, volts);
    KX_FG_DEBUG("checkVoltages", list.size() << " volts");
    return checkVolts(list);
}

// The entry only refers to `reading` and `counter`: both must outlive the list, so a temporary
// must not be passed as the reading. The getter is moved into the entry.
void AmpMainFg::add(std::vector<hw::ToCheckRangeRepetition>& list, hw::CheckRange const& range,
                    std::optional<MainAmpTransistors> const& reading, TransistorGetter getter,
                    helper::CheckRepetition& counter)
{
    list.push_back({{range, hw::valueFromOpt(reading, std::move(getter))}, counter});
}

// Checks pre-driver and driver first, then the six power transistors, all on one copy of the
// reading. The driver list has six entries after the unmute has completed and four before, when
// the two drain minima are left out.
bool AmpMainFg::checkCurrents(bool unmuteCompleted, ILimitsCurrentGet const& limits)
{
    std::optional<MainAmpTransistors> const transistors = board().in().transistor().value();
    auto const preDrain = [](MainAmpTransistors const& t) { return t.pre.drainCurr; };
    auto const drvDrain = [](MainAmpTransistors const& t) { return t.drv.drainCurr; };
    auto const drvGate = [](MainAmpTransistors const& t) { return t.drv.gate.current; };

    // Held to the end of the method, because the transistor objects below use counters that reset
    // clears too.
    std::lock_guard lock(m_mutex);
    std::vector<hw::ToCheckRangeRepetition> list;
    // The minima hold only once the unmute has completed: the currents rise
    // with it.
    if (unmuteCompleted) {
        // Minimum and maximum are separate entries since they differ in severity and counter: too
        // little drain current is a warning (W204), too much an error (E205).
        add(list, range("preDrain", helper::getLimit(limits, Currents::fgMainPreDrvMin), none, lgb::code::W204()),
            transistors, preDrain, *m_preDrain.min);
    }
    add(list, range("preDrain", none, helper::getLimit(limits, Currents::fgMainPreDrvMax), lgb::code::E205()),
        transistors, preDrain, *m_preDrain.max);
    // Same split as for the pre-driver: W63 below the minimum, E62 above the maximum.
    if (unmuteCompleted) {
        add(list, range("drvDrain", helper::getLimit(limits, Currents::fgMainDrvMin), none, lgb::code::W63()),
            transistors, drvDrain, *m_drvDrain.min);
    }
    add(list, range("drvDrain", none, helper::getLimit(limits, Currents::fgMainDrvMax), lgb::code::E62()),
        transistors, drvDrain, *m_drvDrain.max);
    // The gate range comes from the constants above, not from the unit's limits, and applies
    // whether or not the unmute has completed. The severities are the reverse of the drain
    // currents: below -2 mA is the error, above 5 mA the warning.
    add(list, range("drvGate", drvGateMinMa, none, lgb::code::E235()), transistors, drvGate,
        *m_drvGate.lower());
    add(list, range("drvGate", none, drvGateMaxMa, lgb::code::W235()), transistors, drvGate,
        *m_drvGate.upper());
    KX_FG_DEBUG("checkCurrents", list.size() << " driver currents");
    bool ok = checkCurrs(list);

    for (std::size_t index = 0; index < m_transistors.size(); ++index) {
        // Stays empty when there is no reading; the transistor is called all the same and gets to
        // handle the missing value itself.
        std::optional<AmpPowerTransistor::Transistor> values;
        if (transistors) {
            values = transistors->pas[index];
        }
        // The call stands left of the && on purpose: with `ok` first, one failure would skip the
        // remaining transistors, along with their counters and log entries.
        ok = m_transistors[index]->checkCurrents(unmuteCompleted, limits, values) && ok;
    }
    return ok;
}

bool AmpMainFg::checkGpios()
{
    // Without a reading the lines count as neither good nor bad: the answer is true and both fault
    // counters stay as they are.
    std::optional<MainAmpGpio> const gpio = board().in().gpio().value();
    if (!gpio) {
        KX_BL_LOG_1MIN(error, "checkGpios " << idStr() << " not available");
        KX_FG_DEBUG("checkGpios", idStr() << " not available");
        return true;
    }
    std::lock_guard lock(m_mutex);
    // Both lines are checked before the answers are combined, so a temperature fault does not keep
    // the vgFail check from running.
    bool const tempOk = m_tempFail.check(gpio->tempFail, logbook(), idStr());
    bool const vgOk = m_vgFail.check(gpio->vgFail, logbook(), idStr());
    return tempOk && vgOk;
}

// The plain mean of whatever values are present, each with the same weight: with only pixi
// readings of 40 and 50 it is 45.
double AmpMainFg::temperatureAverage()
{
    std::vector<double> const values = getTempsAsVector(board().in().temp().value(), board().in().transistor().value());
    // No value: 0 / 0, NaN.
    return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

double AmpMainFg::temperatureMax()
{
    std::vector<double> const values = getTempsAsVector(board().in().temp().value(), board().in().transistor().value());
    // Needed before the search below: on an empty list max_element returns end(), which must not
    // be dereferenced.
    if (values.empty()) {
        return std::numeric_limits<double>::min();
    }
    return *std::max_element(values.begin(), values.end());
}

// ---- the RF-sequence steps

namespace {

using VoltRow = VoltToCheckTmpl<MainAmpVoltage>;
using tarvel::vop::vtx::enums::OpStateAmpOut;
using tarvel::vop::vtx::enums::fg::DacAmpMain;
using tarvel::vop::vtx::enums::fg::GpioAmpMain;

// The pointer to the data member serves as the getter, since std::function can call it with a
// reading and obtain that field. These rows have no repetition counter; the step checks work
// against a deadline instead.
VoltRow voltRow(std::string name, double min, double max, lgb::code::Code const& code,
                double MainAmpVoltage::*field)
{
    return {range(std::move(name), min, max, code), field};
}

// The windows of the step checks, in volts: before and after Vdd is
// switched on and after it is switched off.

std::vector<VoltRow> filteredSupplyRows()
{
    // The same windows as the supervision rows of these four voltages, but with error codes where
    // the supervision only warns. A window changed in one place has to be changed in the other to
    // keep them alike.
    return {
        voltRow("m5FiltMon", -5.5, -4.5, lgb::code::E7(), &MainAmpVoltage::m5FiltMon),
        voltRow("m3v5FiltMon", -3.8, -3.2, lgb::code::E294(), &MainAmpVoltage::m3v5FiltMon),
        voltRow("p5FiltMon", 4.5, 5.5, lgb::code::E287(), &MainAmpVoltage::p5FiltMon),
        voltRow("p3v5Mon", 3.2, 3.8, lgb::code::E286(), &MainAmpVoltage::p3v5Mon),
    };
}

// Describes the state before switching on: Vdd not above 24 V (E202) and the switched supply still
// between 0 and 1 V (W295). A Vdd already at 28 V fails the first row.
std::vector<VoltRow> beforeVddRows()
{
    return {
        voltRow("vddMon", none, 24.0, lgb::code::E202(), &MainAmpVoltage::vddMon),
        voltRow("vddSwMon", 0.0, 1.0, lgb::code::W295(), &MainAmpVoltage::vddSwMon),
    };
}

// Lower bounds only, all of them warnings; too high a preMon is an error and has its own list
// below.
std::vector<VoltRow> afterVddMinRows()
{
    return {
        voltRow("vddMon", 20.0, none, lgb::code::W202(), &MainAmpVoltage::vddMon),
        voltRow("preMon", 14.0, none, lgb::code::W226(), &MainAmpVoltage::preMon),
        voltRow("vddSwMon", 20.0, none, lgb::code::W296(), &MainAmpVoltage::vddSwMon),
    };
}

// Together with the 14 V minimum above this forms the 14 to 16 V window of the supervision, split
// because the two sides differ in severity and in what the sequence does next.
std::vector<VoltRow> afterVddMaxRows()
{
    return {voltRow("preMon", none, 16.0, lgb::code::E297(), &MainAmpVoltage::preMon)};
}

// Allows up to 3 V on either supply after switching off. For vddMon a value outside is a warning,
// for the switched supply an error.
std::vector<VoltRow> afterVddOffRows()
{
    return {
        voltRow("vddMon", 0.0, 3.0, lgb::code::W217(), &MainAmpVoltage::vddMon),
        voltRow("vddSwMon", 0.0, 3.0, lgb::code::E295(), &MainAmpVoltage::vddSwMon),
    };
}

/// How far the switched supply may be from Vdd, in volts.
constexpr double trackingWindowV = 0.5;

/// The window of every gate current after Vdd is on, in mA.
constexpr double gateMinMa = -2.0;
// The same numbers as drvGateMinMa and drvGateMaxMa, but a separate pair: a change here affects
// only the step check, not the cyclic supervision.
constexpr double gateMaxMa = 5.0;

// A plain function, so that its address can be handed to checkRangeStr as the formatter.
std::string volts(double value)
{
    return voltStr<double, 1>(value);
}

} // namespace

// Unlike the cyclic checks, which work on one copy, the rows get a function that asks the board
// again, so that a voltage still settling can come into its window before the deadline. No
// repetition counters are involved, and so no lock is taken.
bool AmpMainFg::checkVolts(TimePoint const& deadline, std::vector<VoltToCheckTmpl<MainAmpVoltage>> const& rows,
                           bool all)
{
    hw::IMainAmpFg const& board = this->board();
    return checkVoltagesByTime(
        deadline, hw::freshChecks<MainAmpVoltage>(rows, [&board] { return board.in().volt().value(); }), all);
}

// Only the first value is used on this board: it goes to the pre-driver gate DAC as it is, without
// conversion. offStep2SetConstBiasCurrents0 writes 0 to the same output.
bool AmpMainFg::onStep2SetConstBiasCurrents(BiasCurrents const& currents)
{
    return voltGatePre(static_cast<unsigned int>(currents[0]));
}

bool AmpMainFg::onStep2CheckVoltages(TimePoint const& deadline)
{
    return checkVolts(deadline, filteredSupplyRows(), true);
}

bool AmpMainFg::onStep2CheckBeforeVoltage(TimePoint const& deadline)
{
    return checkVolts(deadline, beforeVddRows(), true);
}

// Only the third threshold is used here, for the tempTest DAC; the other values are not sent.
bool AmpMainFg::onStep2SetProtectionThresholds(BiasCurrents const& thresholds)
{
    // A threshold the board refused is a warning: the sequence goes on.
    tempTest(static_cast<unsigned int>(thresholds[2]));
    return true;
}

// Clears the line that offStep3SetRfControlGateVoltageOff sets. A refusal is written as an error
// (E293) and returned as false.
bool AmpMainFg::onStep1SetRfControlGateVoltage()
{
    return zeroGate(false, false);
}

// The board line is an off switch, so false turns the supply on.
bool AmpMainFg::onStep2SetVoltage()
{
    return vdd1Off(false);
}

// Returns nothing, so low voltages do not end the step here; the result is kept for
// onStep2AllChecksAfterVoltageMinFailed.
void AmpMainFg::onStep2CheckAfterVoltageMin(TimePoint const& deadline)
{
    m_afterMinimum = checkVolts(deadline, afterVddMinRows(), false);
}

// Meaningful only after onStep2CheckAfterVoltageMin of the same RF-on: it reads the stored result
// and measures nothing itself.
bool AmpMainFg::onStep2AllChecksAfterVoltageMinFailed() const
{
    return !m_afterMinimum;
}

bool AmpMainFg::onStep2CheckAfterVoltageMax(TimePoint const& deadline)
{
    // Too high a preMon ends the step at once, and the comparison with Vdd below is then not made.
    if (!checkVolts(deadline, afterVddMaxRows(), true)) {
        return false;
    }
    // Uses the same deadline as the check before it, so time spent there is no longer available
    // here. An empty text means the comparison passed.
    std::string const text = timeoutChecker().check(deadline, std::function<std::string()>([this]() -> std::string {
        // Read inside the function, so each attempt sees current values, and both voltages come
        // from the same reading.
        std::optional<MainAmpVoltage> const reading = board().in().volt().value();
        if (!reading) {
            return "voltages not available";
        }
        KX_FG_DEBUG("operator()", "vddSwMon=" << reading->vddSwMon << " vddMon=" << reading->vddMon);
        // The window moves with Vdd: at 28.0 V the switched supply must lie between 27.5 and 28.5
        // V, so 27.2 V yields a text and then W298.
        return checkRangeStr<double>(reading->vddSwMon, "vddSwMon",
                                     {reading->vddMon - trackingWindowV, reading->vddMon + trackingWindowV}, &volts);
    }));
    if (!text.empty()) {
        logbook().write(lgb::code::W298(), text);
    }
    // A switched supply that does not follow Vdd is only a warning.
    return true;
}

// A single look without deadline or repetition, and without an answer to the caller: whatever it
// finds is at most a warning (W97).
void AmpMainFg::onStep2CheckGateCurrents()
{
    std::optional<MainAmpTransistors> const reading = board().in().transistor().value();
    if (!reading) {
        logbook().write(lgb::code::W97(), "transistors not available");
        return;
    }
    // Names the gates pa0 to pa5 and drv for the log text, so the driver goes through the same
    // comparison as the transistors.
    std::vector<std::pair<std::string, double>> gates;
    for (std::size_t index = 0; index < reading->pas.size(); ++index) {
        gates.emplace_back("pa" + std::to_string(index), reading->pas[index].gate.current);
    }
    gates.emplace_back("drv", reading->drv.gate.current);

    std::string outside;
    for (auto const& [name, current] : gates) {
        KX_FG_DEBUG("onStep2CheckGateCurrents", current);
        // Both limits belong to the window; a NaN value is not outside.
        if (current < gateMinMa || current > gateMaxMa) {
            // Collected into one entry: with pa1 at 6.0 mA, drv at -3.0 mA and pa2 at exactly 5.0
            // mA, a single W97 names pa1 and drv but not pa2.
            outside += textAndSupplement(name, milliAmpereStr<double>(current)) + " ";
        }
    }
    if (!outside.empty()) {
        logbook().write(lgb::code::W97(),
                        outside + outOfRangeStr<double>({gateMinMa, gateMaxMa}, &milliAmpereStr<double>));
    }
}

bool AmpMainFg::onStep2SetBiasPercent(unsigned percent)
{
    // The RF inhibit is lifted while the bias is set and set again after,
    // also when the setting fails or throws. Its answer is not looked at;
    // an empty function throws (std::bad_function_call) before the bias is
    // touched.
    RfInhibitGuard const guard([this](bool inhibit) { m_callbacks.rfInhibit(inhibit); });
    // The guard lives until the return value has been computed, so the inhibit comes back only
    // after the currents and the standby request have gone out. The true makes a refused setting
    // an error that fails the step.
    return setBiasPercent(percent, true);
}

// Takes the output on from the standby state in which setBiasPercent leaves it.
bool AmpMainFg::onStep2SetPower()
{
    return opState(OpStateAmpOut::operate, true);
}

bool AmpMainFg::offStep2SetOff()
{
    return opState(OpStateAmpOut::off, true);
}

bool AmpMainFg::offStep2SetConstBiasCurrents0()
{
    return voltGatePre(0);
}

// True sets the off line, the reverse of onStep2SetVoltage.
bool AmpMainFg::offStep2SetVoltageOff()
{
    return vdd1Off(true);
}

bool AmpMainFg::offStep2CheckVoltages(TimePoint const& deadline)
{
    return checkVolts(deadline, afterVddOffRows(), true);
}

// Sets the line again; the second argument selects the error code (E293) for a refusal.
bool AmpMainFg::offStep3SetRfControlGateVoltageOff()
{
    return zeroGate(true, false);
}

std::set<unsigned int> AmpMainFg::biasCurrentCalibration()
{
    return board().out().biasCurrentCalibration();
}

// ---- bias currents

bool AmpMainFg::setBiasPercent(unsigned percent, bool isError)
{
    KX_BL_LOG(info, "setBiasPercent " << idStr() << " " << percent << "%");
    // Widened first, so the products below are formed in at least 64 bits.
    unsigned long long const p = percent;
    std::array<unsigned long long, 6> currents{};
    for (std::size_t index = 0; index < currents.size(); ++index) {
        // Multiplied before dividing to keep precision; the division rounds down. A maximum of
        // 1250 mA at 33 % gives 41250 / 100 = 412 mA, whereas dividing first would give only 396.
        currents[index] = m_transistorBiasMax[index] * p / 100;
    }
    // Driver first, pre-driver second: maxima of 8000 and 1000 mA at 50 % give 4000 and 500 mA.
    MainAmpDrivers const drivers{m_driverBiasMax * p / 100, m_preDriverBiasMax * p / 100};
    // Can be false only when `isError` is true; as a warning, a refused setting still leads on to
    // the standby request.
    if (!setBiasCurrents(currents, drivers, isError)) {
        return false;
    }
    return opState(OpStateAmpOut::standby, isError);
}

bool AmpMainFg::setBiasCurrents(std::array<unsigned long long, 6> const& currents, MainAmpDrivers const& drivers,
                                bool isError)
{
    // Sends the transistor set points first and the driver set points only if those were accepted.
    // `failed` ends up with the name and values of the one call that was refused, for the logbook
    // entry at the end.
    hw::IMainAmpFgOut& out = board().out();
    std::string name = outputName("setBiasCurrents");
    std::string failed;
    if (!Output<std::array<unsigned long long, 6>>(
            name, [&out](std::array<unsigned long long, 6> const& c) { return out.setBiasCurrents(c); }, currents,
            false, &toStringFixed<std::array<unsigned long long, 6>, 3, true>)) {
        // The drivers are not sent after the transistors were refused.
        failed = name + " " + toStringFixed<std::array<unsigned long long, 6>, 3, true>(currents);
    } else {
        // Extends the name so the log tells the two calls apart, as in
        // "mainAmpFG.0.2:setBiasCurrentsDrvs".
        name += "Drvs";
        if (Output<MainAmpDrivers>(
                name, [&out](MainAmpDrivers const& d) { return out.setBiasCurrentsDrvs(d); }, drivers, false,
                &toStringFixed<MainAmpDrivers, 3, true>)) {
            return true;
        }
        failed = name + " " + toStringFixed<MainAmpDrivers, 3, true>(drivers);
    }
    // The flag decides severity and answer together: E44 and false, or W44 and true. In the second
    // case true means that the caller may go on, not that the board took the values.
    if (isError) {
        logbook().write(lgb::code::E44(), failed);
        return false;
    }
    logbook().write(lgb::code::W44(), failed);
    return true;
}

// Only stores the maximum; nothing reaches the board until the next setBiasPercent. An index
// outside the six transistors leaves the stored values unchanged.
void AmpMainFg::setMaxTrans(unsigned index, unsigned long long milliAmpere)
{
    if (!checkIndex(outputName("setMaxTrans"), index, m_transistorBiasMax)) {
        return;
    }
    KX_BL_LOG(info, "setMaxTrans " << idStr() << " [" << index << "] " << milliAmpereStr(milliAmpere));
    m_transistorBiasMax[index] = milliAmpere;
}

// Stored for the next setBiasPercent, like the transistor maxima.
void AmpMainFg::setMaxDrv(unsigned long long milliAmpere)
{
    KX_BL_LOG(info, "setMaxDrv " << idStr() << " " << milliAmpereStr(milliAmpere));
    m_driverBiasMax = milliAmpere;
}

void AmpMainFg::setMaxPreDrv(unsigned long long milliAmpere)
{
    KX_BL_LOG(info, "setMaxPreDrv " << idStr() << " " << milliAmpereStr(milliAmpere));
    m_preDriverBiasMax = milliAmpere;
}

// ---- single outputs

std::string AmpMainFg::outputName(char const* operation) const
{
    // Gives names such as "mainAmpFG.0.2:vdd1Off", so each output call in the log can be traced to
    // its board.
    return idStr() + ":" + operation;
}

bool AmpMainFg::vdd1Off(bool off)
{
    hw::IMainAmpFgOut& out = board().out();
    if (Out<bool>(outputName("vdd1Off"), [&out](bool b) { return out.gpioSet(GpioAmpMain::vdd1Off, b); }, off)) {
        return true;
    }
    // The requested state is written as a number: a refused switch-off reads "vdd1Off 1", a
    // refused switch-on "vdd1Off 0".
    logbook().write(lgb::code::E212(), createStr("vdd1Off ", off ? 1 : 0));
    return false;
}

// Has no answer and writes no logbook entry of its own, unlike the other outputs here.
void AmpMainFg::vPreOn(bool on)
{
    hw::IMainAmpFgOut& out = board().out();
    Out<bool>(outputName("vPreOn"), [&out](bool b) { return out.gpioSet(GpioAmpMain::vPreOn, b); }, on);
}

// `warning` selects only the code, W293 or E293. A refusal returns false in both cases, unlike
// setBiasCurrents, where a warning counts as success.
bool AmpMainFg::zeroGate(bool value, bool warning)
{
    hw::IMainAmpFgOut& out = board().out();
    if (Out<bool>(outputName("zeroGate"), [&out](bool b) { return out.gpioSet(GpioAmpMain::zeroGate, b); },
                  value)) {
        return true;
    }
    std::string const text = value ? "1" : "0";
    if (warning) {
        logbook().write(lgb::code::W293(), text);
    } else {
        logbook().write(lgb::code::E293(), text);
    }
    return false;
}

// The value is the DAC setting itself, and 0 is what the switch-off sequence sends.
bool AmpMainFg::voltGatePre(unsigned int value)
{
    hw::IMainAmpFgOut& out = board().out();
    if (Out<unsigned int>(outputName("voltGatePre"),
                          [&out](unsigned int v) { return out.dacSet(DacAmpMain::vGatePreDrv, v); }, value)) {
        return true;
    }
    logbook().write(lgb::code::E292(), createStr("voltGatePre ", value));
    return false;
}

// A refusal ends as warning W291 carrying just the value; the caller gets no answer, which lets
// onStep2SetProtectionThresholds go on regardless.
void AmpMainFg::tempTest(unsigned int value)
{
    hw::IMainAmpFgOut& out = board().out();
    if (!Out<unsigned int>(
            outputName("tempTest"), [&out](unsigned int v) { return out.dacSet(DacAmpMain::tempTest, v); }, value)) {
        logbook().write(lgb::code::W291(), std::to_string(value));
    }
}

#undef KX_FG_DEBUG

} // namespace businesslogic::vtx

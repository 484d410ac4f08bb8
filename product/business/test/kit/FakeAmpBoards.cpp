/*
 * Fake amplifier boards for tests. An output command is turned into text, logged together with the
 * board's address, and answered with true unless the test has chosen otherwise for that command
 * name. An input read first applies the changes that the test scheduled up to the current time and
 * then returns the stored value. FakeBoardCore does the work for both sides, and its log may be
 * shared between boards, which keeps their commands in one common order. The functions at the end
 * supply sets of readings for a test to start from.
 */
#include "kit/FakeAmpBoards.h"

#include <stdexcept>
#include <utility>

#include "businesslogic/vtx/MonotonicClock.h"
#include "businesslogic/vtx/StringUtils.h"
#include "helper/Texts.h"

namespace businesslogic::vtx::test {

namespace {

using namespace tarvel::vop::vtx;

using detail::channelText;
using detail::enumText;
using detail::flagText;

template <typename Values>
std::string listText(Values const& values)
{
    std::vector<std::string> texts;
    for (auto const& value : values) {
        texts.push_back(std::to_string(value));
    }
    return "{" + String::Join(texts, ", ") + "}";
}

std::string pointText(structs::CalRfIn const& point)
{
    return toStringFixed<double, 2, true>(point.volt) + "V, " + toStringFixed<double, 2, true>(point.dBm) + "dBm";
}

} // namespace

namespace detail {

std::string stateText(enums::OpStateAmpOut state)
{
    return enumText(state);
}

std::string dbText(double value)
{
    return toStringFixed<double, 2, true>(value);
}

// The using declaration near the top already needs flagText() declared by a header, so this
// signature has to match that declaration.
std::string flagText(bool value)
{
    return value ? "true" : "false";
}

} // namespace detail

// ---- log and core

void BoardCallLog::add(hw::BusModule const& address, std::string text)
{
    std::lock_guard lock(m_mutex);
    // The address is stored beside the text because boards sharing a log can send identical
    // commands.
    m_calls.push_back({address, std::move(text)});
}

std::vector<BoardCall> BoardCallLog::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

std::vector<std::string> BoardCallLog::texts() const
{
    std::vector<std::string> texts;
    // calls() returns a snapshot, so the lock is not held during the loop and commands logged
    // meanwhile are left out. The addresses are dropped here; use calls() when the board matters.
    for (BoardCall const& call : calls()) {
        texts.push_back(call.text);
    }
    return texts;
}

void BoardCallLog::clear()
{
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

// A null log is replaced by a private one, so m_log is never null after construction and command()
// can use it unchecked.
FakeBoardCore::FakeBoardCore(hw::BusModule address, std::shared_ptr<BoardCallLog> log)
    : m_address(address), m_log(log ? std::move(log) : std::make_shared<BoardCallLog>())
{
}

bool FakeBoardCore::command(std::string const& name, std::string const& arguments) const
{
    // Logged before the answer is looked up, so refused commands appear too: name potiSet with
    // arguments "3, 7" gives potiSet(3, 7). The log's own lock is released again before m_mutex is
    // taken, so the two are never held together here.
    m_log->add(m_address, name + "(" + arguments + ")");
    std::lock_guard lock(m_mutex);
    // Only the name is looked up, so one answer covers all channels and values of a command on
    // this board.
    auto const found = m_answers.find(name);
    return found == m_answers.end() || found->second;
}

void FakeBoardCore::answer(std::string const& name, bool result)
{
    std::lock_guard lock(m_mutex);
    m_answers[name] = result;
}

// Nothing runs at the given time by itself. The change waits until applyDue() is next called at or
// after that time, and then runs on the calling thread. A time already past takes effect at the
// next such call.
void FakeBoardCore::at(TimePoint when, std::function<void()> change)
{
    std::lock_guard lock(m_mutex);
    m_schedule.emplace(when, std::move(change));
}

void FakeBoardCore::applyDue() const
{
    std::vector<std::function<void()>> due;
    {
        std::lock_guard lock(m_mutex);
        // upper_bound finds the first entry later than now, so a change due exactly now is
        // included. With entries at 10, 20 and 30 and the clock at 20, the first two are taken and
        // the third stays.
        auto const end = m_schedule.upper_bound(monotonicNow());
        for (auto it = m_schedule.begin(); it != end; ++it) {
            due.push_back(std::move(it->second));
        }
        // Taken and erased under the same lock, so each change runs once, even if two threads read
        // inputs together or a change causes another read.
        m_schedule.erase(m_schedule.begin(), end);
    }
    // Outside the lock: a change notifies the value's observers, which may
    // read the inputs again.
    for (auto const& change : due) {
        // Changes run in order of their times, so the latest due one decides the final reading.
        // One that calls at() adds to the schedule for a later applyDue(), not to this batch.
        change();
    }
}

std::size_t FakeBoardCore::pending() const
{
    // Does not apply anything, so changes that are overdue but not yet triggered by a read still
    // count.
    std::lock_guard lock(m_mutex);
    return m_schedule.size();
}

// ---- typeplates

hw::PcbTypeplate const& FakeTypePlateAmpFg::pcbF(hw::enums::FMainAmpPcbs pcb) const
{
    // The enum value serves as the index, and at() throws for a value without an entry instead of
    // reading past the end.
    return m_pcbs.at(static_cast<std::size_t>(pcb));
}

hw::PcbTypeplateSet const& FakeTypePlateAmpFg::pcbFSet(hw::enums::FMainAmpPcbs pcb) const
{
    return m_pcbSets.at(static_cast<std::size_t>(pcb));
}

// Gives a test write access to the same plate that the const overload returns.
hw::PcbTypeplate& FakeTypePlateAmpFg::pcbF(hw::enums::FMainAmpPcbs pcb)
{
    return m_pcbs.at(static_cast<std::size_t>(pcb));
}

// ---- inputs

#define KX_FAKE_INPUT(Class, Type, name, member) \
    Class::PvValue<Type> const& Class::name() const \
    {                                               \
        m_core.applyDue();                          \
        return member;                              \
    }

// These getters drive the schedule: moving the clock alone changes no reading, but the next read
// through the same m_core does. They return a reference to the stored value, so a caller that
// keeps it sees later changes, though only after some read has applied them.
KX_FAKE_INPUT(FakeMainAmpCdeIn, structs::cde::MainAmpCurrent, curr, m_curr)
KX_FAKE_INPUT(FakeMainAmpCdeIn, structs::cde::MainAmpVoltage, volt, m_volt)
KX_FAKE_INPUT(FakeMainAmpCdeIn, structs::cde::MainAmpTemperature, temp, m_temp)
KX_FAKE_INPUT(FakeMainAmpCdeIn, structs::cde::MainAmpGpio, gpio, m_gpio)
KX_FAKE_INPUT(FakeMainAmpCdeIn, structs::cde::MainAmpTransistors, transistor, m_transistor)
KX_FAKE_INPUT(FakePreAmpCdeIn, structs::PreAmpRfInDet, rfInDet, m_rfInDet)
KX_FAKE_INPUT(FakePreAmpCdeIn, structs::cde::PreAmpVoltage, volt, m_volt)
KX_FAKE_INPUT(FakePreAmpCdeIn, structs::cde::PreAmpTemperature, temp, m_temp)
KX_FAKE_INPUT(FakePreAmpCdeIn, structs::cde::PreAmpGpio, gpio, m_gpio)
KX_FAKE_INPUT(FakeMainAmpFgIn, structs::fg::MainAmpCurrent, curr, m_curr)
KX_FAKE_INPUT(FakeMainAmpFgIn, structs::fg::MainAmpVoltage, volt, m_volt)
KX_FAKE_INPUT(FakeMainAmpFgIn, structs::fg::MainAmpTemperature, temp, m_temp)
KX_FAKE_INPUT(FakeMainAmpFgIn, structs::fg::MainAmpGpio, gpio, m_gpio)
KX_FAKE_INPUT(FakeMainAmpFgIn, structs::fg::MainAmpTransistors, transistor, m_transistor)
KX_FAKE_INPUT(FakePreAmpFgIn, structs::PreAmpRfInDet, rfInDet, m_rfInDet)
KX_FAKE_INPUT(FakePreAmpFgIn, structs::fg::PreAmpVoltage, volt, m_volt)
KX_FAKE_INPUT(FakePreAmpFgIn, structs::fg::PreAmpTemperature, temp, m_temp)
KX_FAKE_INPUT(FakePreAmpFgIn, structs::fg::PreAmpGpio, gpio, m_gpio)
KX_FAKE_INPUT(FakePreAmpFgIn, structs::fg::PreAmpCurrent, curr, m_curr)

#undef KX_FAKE_INPUT

// Readings come from the test, never from records.
void FakeMainAmpCdeIn::pvAdc(kxsharedmemory::adcpv::MainAmpCde const& /*record*/) {}
void FakeMainAmpCdeIn::pvGpio(kxsharedmemory::gpiopv::MainAmpCde const& /*record*/) {}
void FakePreAmpCdeIn::pvAdc(kxsharedmemory::adcpv::PreAmpCde const& /*record*/) {}
void FakePreAmpCdeIn::pvGpio(kxsharedmemory::gpiopv::PreAmpCde const& /*record*/) {}
void FakeMainAmpFgIn::pvAdc(kxsharedmemory::adcpv::MainAmpFg const& /*record*/) {}
void FakeMainAmpFgIn::pvGpio(kxsharedmemory::gpiopv::MainAmpFg const& /*record*/) {}
void FakePreAmpFgIn::pvAdc(kxsharedmemory::adcpv::PreAmpFg const& /*record*/) {}
void FakePreAmpFgIn::pvGpio(kxsharedmemory::gpiopv::PreAmpFg const& /*record*/) {}

// The "in." prefix tells this call apart from the method of the same name on FakePreAmpCdeOut,
// which logs without it.
void FakePreAmpCdeIn::setRfInCalInterpolationPoint(structs::CalRfIn const& point)
{
    m_core.command("in.setRfInCalInterpolationPoint", pointText(point));
}

// ---- outputs

std::set<unsigned int> FakeMainAmpCdeOut::biasCurrentCalibration()
{
    // The result of command() is dropped, so answer() has no effect on a calibration. What it
    // returns comes from setCalibrationResult() alone.
    m_core.command("biasCurrentCalibration", "");
    std::lock_guard lock(m_mutex);
    return m_calibrationResult;
}

// The set stays in force for all later calibrations until it is replaced, because
// biasCurrentCalibration() returns a copy.
void FakeMainAmpCdeOut::setCalibrationResult(std::set<unsigned int> failed)
{
    std::lock_guard lock(m_mutex);
    m_calibrationResult = std::move(failed);
}

bool FakeMainAmpCdeOut::setBiasCurrents(BiasCurrents const& currents)
{
    // Refused currents are logged but not stored, so m_biasCurrents keeps the last accepted set.
    if (!m_core.command("setBiasCurrents", listText(currents))) {
        return false;
    }
    m_biasCurrents = currents;
    return true;
}

bool FakeMainAmpCdeOut::setBiasCurrentsDrvs(BiasCurrentDrvs const& currents)
{
    // Follows the same rule as setBiasCurrents() but has its own command name, so a test can
    // refuse the drivers' currents and accept the others.
    if (!m_core.command("setBiasCurrentsDrvs", listText(currents))) {
        return false;
    }
    m_biasCurrentDrvs = currents;
    return true;
}

bool FakeMainAmpCdeOut::setTransistorsOpState(enums::OpStateAmpOut state)
{
    // No member takes over the state; a test finds it only in the log.
    return m_core.command("setTransistorsOpState", enumText(state));
}

void FakeMainAmpCdeOut::pvMainTranStates(kxsharedmemory::statuspv::TransistorStates const& /*report*/) {}

// Channel and level both go into the text, but the answer belongs to the name gpioSet, so a
// refusal applies to all pins of the board.
bool FakeMainAmpCdeOut::gpioSet(enums::cde::GpioAmpMain gpio, bool on)
{
    return m_core.command("gpioSet", channelText(gpio, on));
}

bool FakeMainAmpCdeOut::potiSet(enums::cde::PotiAmpMain poti, unsigned int value)
{
    return m_core.command("potiSet", channelText(poti, value));
}

// Logged under a name of its own, so a test can make this fail while potiSet() still succeeds.
bool FakeMainAmpCdeOut::potiEepSet(enums::cde::PotiAmpMain poti, unsigned int value)
{
    return m_core.command("potiEepSet", channelText(poti, value));
}

bool FakeMainAmpCdeOut::dacSet(enums::cde::DacAmpMain dac, unsigned int value)
{
    return m_core.command("dacSet", channelText(dac, value));
}

bool FakePreAmpCdeOut::potiSet(enums::cde::PotiAmpPre poti, unsigned int value)
{
    return m_core.command("potiSet", channelText(poti, value));
}

bool FakePreAmpCdeOut::potiEepSet(enums::cde::PotiAmpPre poti, unsigned int value)
{
    return m_core.command("potiEepSet", channelText(poti, value));
}

// The ramp is one log entry with its three parameters; the single steps are not played out. A call
// with 0, 10 and 2 gives gainRamped(0, 10, 2).
bool FakePreAmpCdeOut::gainRamped(unsigned int start, unsigned int end, unsigned int step)
{
    return m_core.command("gainRamped", createStr(start, ", ", end, ", ", step));
}

// Switches are logged as words, so switching on reads EnableSplitter(true).
bool FakePreAmpCdeOut::EnableSplitter(bool on)
{
    return m_core.command("EnableSplitter", flagText(on));
}

bool FakePreAmpCdeOut::EnableSpiForDigAtt(bool on)
{
    return m_core.command("EnableSpiForDigAtt", flagText(on));
}

bool FakePreAmpCdeOut::EnableOsc(bool on)
{
    return m_core.command("EnableOsc", flagText(on));
}

bool FakePreAmpCdeOut::PkReset(bool on)
{
    return m_core.command("PkReset", flagText(on));
}

bool FakePreAmpCdeOut::RfOff(bool on)
{
    return m_core.command("RfOff", flagText(on));
}

bool FakePreAmpCdeOut::RfAtt(unsigned int setting)
{
    return m_core.command("RfAtt", std::to_string(setting));
}

bool FakePreAmpCdeOut::ThrPwrIn(unsigned int dBm)
{
    return m_core.command("ThrPwrIn", std::to_string(dBm));
}

// Returns nothing, so an answer set for this name changes nothing for the caller.
void FakePreAmpCdeOut::setRfInCalInterpolationPoint(structs::CalRfIn const& point)
{
    m_core.command("setRfInCalInterpolationPoint", pointText(point));
}

bool FakePreAmpCdeOut::dacSet(enums::cde::DacAmpPre dac, unsigned int value)
{
    return m_core.command("dacSet", channelText(dac, value));
}

std::set<unsigned int> FakeMainAmpFgOut::biasCurrentCalibration()
{
    // As with the CDE board, the call is only logged here and the outcome is the set that the test
    // stored.
    m_core.command("biasCurrentCalibration", "");
    std::lock_guard lock(m_mutex);
    return m_calibrationResult;
}

void FakeMainAmpFgOut::setCalibrationResult(std::set<unsigned int> failed)
{
    std::lock_guard lock(m_mutex);
    m_calibrationResult = std::move(failed);
}

bool FakeMainAmpFgOut::setBiasCurrents(BiasCurrents const& currents)
{
    if (!m_core.command("setBiasCurrents", listText(currents))) {
        return false;
    }
    m_biasCurrents = currents;
    return true;
}

bool FakeMainAmpFgOut::setBiasCurrentsDrvs(structs::fg::MainAmpDrivers const& drivers)
{
    // The two values carry labels here, whereas the CDE board logs a plain list, so expected texts
    // cannot be shared between the two types. Drivers are stored only when the command is
    // accepted.
    if (!m_core.command("setBiasCurrentsDrvs", createStr("drv: ", drivers.drv, " - preDrv: ", drivers.preDrv))) {
        return false;
    }
    m_biasCurrentDrvs = drivers;
    return true;
}

bool FakeMainAmpFgOut::setTransistorsOpState(enums::OpStateAmpOut state)
{
    return m_core.command("setTransistorsOpState", enumText(state));
}

void FakeMainAmpFgOut::pvMainTranStates(kxsharedmemory::statuspv::TransistorStates const& /*report*/) {}

bool FakeMainAmpFgOut::gpioSet(enums::fg::GpioAmpMain gpio, bool on)
{
    return m_core.command("gpioSet", channelText(gpio, on));
}

bool FakeMainAmpFgOut::dacSet(enums::fg::DacAmpMain dac, unsigned int value)
{
    return m_core.command("dacSet", channelText(dac, value));
}

bool FakePreAmpFgOut::gpioSet(enums::fg::GpioAmpPre gpio, bool on)
{
    return m_core.command("gpioSet", channelText(gpio, on));
}

bool FakePreAmpFgOut::dacSet(enums::fg::DacAmpPre dac, unsigned int value)
{
    return m_core.command("dacSet", channelText(dac, value));
}

bool FakePreAmpFgOut::potiSet(enums::fg::PotiAmpPre poti, unsigned int value)
{
    return m_core.command("potiSet", channelText(poti, value));
}

bool FakePreAmpFgOut::assemblyInit(structs::fg::PreAmpAssemblyCal const& cal)
{
    // The text holds the values without field names, so this order is what tests compare against,
    // from version to vRef. A new field needs a place here and a larger array size. The braces do
    // not allow narrowing, so the fields must convert to 64 bits without loss.
    return m_core.command("assemblyInit", listText(std::array<std::uint64_t, 8>{cal.version, cal.vGateCha3024,
                                                                                 cal.vGateHmc998, cal.vGateHmc994,
                                                                                 cal.scalePwrInC, cal.odrRef,
                                                                                 cal.tempRef, cal.vRef}));
}

bool FakePreAmpFgOut::gainRamped(unsigned int start, unsigned int end, unsigned int step)
{
    return m_core.command("gainRamped", createStr(start, ", ", end, ", ", step));
}

void FakePreAmpFgOut::digitalGainSet(std::bitset<6> const& bits)
{
    // to_string() writes the highest bit first: with bits 0 and 2 set the entry reads
    // digitalGainSet(000101).
    m_core.command("digitalGainSet", bits.to_string());
}

// ---- boards

FakeMainAmpCde::FakeMainAmpCde(hw::BusModule address, std::shared_ptr<BoardCallLog> log)
    : FakeMainAmpBoard(enums::AmpType::mainAmpCDE, address, std::move(log))
{
}

// The class fixes the AmpType, so a test chooses only the address and the log.
FakePreAmpCde::FakePreAmpCde(hw::BusModule address, std::shared_ptr<BoardCallLog> log)
    : FakePreAmpBoard(enums::AmpType::preAmpCDE, address, std::move(log))
{
}

FakeMainAmpFg::FakeMainAmpFg(hw::BusModule address, std::shared_ptr<BoardCallLog> log)
    : FakeMainAmpBoard(enums::AmpType::mainAmpFG, address, std::move(log))
{
}

FakePreAmpFg::FakePreAmpFg(hw::BusModule address, std::shared_ptr<BoardCallLog> log)
    : FakePreAmpBoard(enums::AmpType::preAmpFG, address, std::move(log))
{
}

// ---- readings

structs::fg::MainAmpVoltage fgMainVoltagesInRange()
{
    // Returns a fresh struct on each call, so a test can change one field to disturb a single
    // voltage and leave the rest as they are.
    structs::fg::MainAmpVoltage volts;
    volts.vddMon = 28.0;
    volts.vddSwMon = 28.0;
    volts.preMon = 15.0;
    // Fields starting with m followed by a digit are negative rails, so the sign has to be kept
    // when a value is changed.
    volts.m3v5FiltMon = -3.5;
    volts.m5FiltMon = -5.0;
    volts.m6vAcbMon = -6.0;
    volts.m6vModMon = -6.5;
    volts.p3v5Mon = 3.5;
    volts.p5FiltMon = 5.0;
    volts.p6vAcbMon = 6.0;
    volts.p7vModMon = 7.0;
    return volts;
}

structs::fg::MainAmpTransistors fgMainTransistorsInRange()
{
    structs::fg::MainAmpTransistors transistors;
    // Iterating by reference is required, since a copy would leave the array's own entries unset.
    for (auto& pa : transistors.pas) {
        // The values are assigned by position, so reordering members of the struct would move them
        // to other fields, possibly without a compile error.
        pa = {{0.0, 0.0}, 1000.0, 50.0};
    }
    // This stage takes just two plain values, unlike the nested pair and two numbers of pas and
    // drv.
    transistors.pre = {0.0, 300.0};
    transistors.drv = {{0.0, 0.0}, 1000.0, 50.0};
    return transistors;
}

structs::fg::PreAmpVoltage fgPreVoltagesInRange()
{
    // The pre-amplifier has its own struct with different field names, so the main amplifier's
    // readings cannot be reused even where the voltages agree, as with 28.0 for vddPreMon and
    // vddMon.
    structs::fg::PreAmpVoltage volts;
    volts.m6vAcbMon = -6.0;
    volts.p6vAcbMon = 6.0;
    volts.p3v5FiltMon = 3.5;
    volts.p5vFiltMon = 5.0;
    volts.vddPre10vMon = 10.0;
    volts.vddPre15vMon = 15.0;
    volts.vddPreMon = 28.0;
    return volts;
}

} // namespace businesslogic::vtx::test

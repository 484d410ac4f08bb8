#pragma once

// Fake amplifier boards of the driver for tests of the business modules:
// the CDE and FG main amplifiers and preamplifiers with their input and
// output parts and typeplates.
//
// Readings: the input part's values are plain PvValues that the test
// assigns through the fake's setters (fake.inputs().volt(record);), from
// any thread, as the driver's receive thread does. A
// value's policy drops an equal record without notifying anybody: a test
// that wants a second notification changes a field. Readings can also be
// scheduled at points of the product clock (at()): they are assigned when
// the module next reads an input value at or after that point, or when the
// test calls applyDue().
//
// Commands: every command of the board and its parts (opState,
// setToOperate, gain, initGain, gpioSet, dacSet, potiSet, setBiasCurrents,
// setBiasCurrentsDrvs, biasCurrentCalibration, ...) is recorded in one
// ordered call log as "<command>(<arguments>)" ("opState(operate)",
// "gpioSet(vdd1Off, true)", "setBiasCurrents({100, 100, 100, 100, 100,
// 100})", "gain(-3.50)") and answers as scripted: true unless answer()
// says otherwise. Several fakes may share one log to show the order across
// boards. Nothing reaches any hardware.
//
// Threads: any; the log, the answers and the schedule take their own lock
// (a scheduled change runs outside it).

#include <array>
#include <atomic>
#include <bitset>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "businesslogic/vtx/hw/amps/cde/IMainAmpCde.h"
#include "businesslogic/vtx/hw/amps/cde/IPreAmpCde.h"
#include "businesslogic/vtx/hw/amps/fg/IMainAmpFg.h"
#include "businesslogic/vtx/hw/amps/fg/IPreAmpFg.h"
#include "businesslogic/vtx/hw/typeplate/ITypePlateAmp.h"
#include "businesslogic/vtx/hw/typeplate/ITypePlatePreAmpCde.h"
#include "businesslogic/vtx/hw/typeplate/ITypePlatePreAmpFg.h"
#include "helper/Texts.h"
#include "kxtypeplate/IdentStatisticTypeplate.h"
#include "kxtypeplate/SetIdentModification.h"

namespace businesslogic::vtx::test {

/// One command a fake board received.
struct BoardCall
{
    hw::BusModule address;
    /// "<command>(<arguments>)".
    std::string text;

    bool operator==(BoardCall const&) const = default;
};

/// The ordered commands of one or several fake boards. Any thread.
class BoardCallLog
{
public:
    void add(hw::BusModule const& address, std::string text);

    std::vector<BoardCall> calls() const;
    /// The texts only, oldest first.
    std::vector<std::string> texts() const;
    void clear();

private:
    mutable std::mutex m_mutex; // guards m_calls
    std::vector<BoardCall> m_calls;
};

/// What a fake board and its parts share: the slot, the call log, the
/// scripted answers and the scheduled readings. Any thread.
class FakeBoardCore
{
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    /// A null `log` gets a log of its own.
    FakeBoardCore(hw::BusModule address, std::shared_ptr<BoardCallLog> log);

    FakeBoardCore(FakeBoardCore const&) = delete;
    FakeBoardCore& operator=(FakeBoardCore const&) = delete;

    /// Stable for the core's life (the module's logbook keeps it).
    hw::BusModule const& address() const { return m_address; }
    BoardCallLog& log() const { return *m_log; }

    /// Records "<name>(<arguments>)" and answers what was scripted for
    /// `name`.
    bool command(std::string const& name, std::string const& arguments) const;
    /// What every later call of `name` answers.
    void answer(std::string const& name, bool result);

    /// Runs `change` (which assigns readings) once the product clock has
    /// reached `when`.
    void at(TimePoint when, std::function<void()> change);
    /// Runs every change that is due, earliest first, outside the lock.
    void applyDue() const;
    /// Changes not yet run.
    std::size_t pending() const;

private:
    hw::BusModule const m_address;
    std::shared_ptr<BoardCallLog> const m_log;
    // Guards m_answers and m_schedule.
    mutable std::mutex m_mutex;
    std::map<std::string, bool> m_answers;
    mutable std::multimap<TimePoint, std::function<void()>> m_schedule;
};

namespace detail {

/// The argument texts of the log: an enumerator's text (its number outside
/// the enumeration), "true"/"false", two decimals for a level in dB, and a
/// channel with its value ("fwdOffset, 20", "vdd1Off, true").
std::string stateText(tarvel::vop::vtx::enums::OpStateAmpOut state);
std::string dbText(double value);
std::string flagText(bool value);

template <typename E>
std::string enumText(E value)
{
    std::string text = fixedText<E, 3>(value);
    return text.empty() ? std::to_string(static_cast<unsigned long long>(value)) : text;
}

template <typename Channel, typename T>
std::string channelText(Channel channel, T value)
{
    return enumText(channel) + ", " + createStr(std::boolalpha, value);
}

} // namespace detail

// ---- typeplates

/// The typeplate parts every board shares: identity and statistics, all
/// published values the test sets; read() answers as set (true by default)
/// and is not logged.
template <class Iface>
class FakeTypePlateBase : public Iface
{
public:
    bool read() override { return m_readResult.load(); }
    bool isInitialized() const override { return m_initialized.load(); }
    kxtypeplate::IdentStatisticTypeplate const& board() const override { return m_board; }
    kxtypeplate::SetIdentModification const& boardSet() const override { return m_boardSet; }

    kxtypeplate::IdentStatisticTypeplate& board() { return m_board; }
    void setReadResult(bool result) { m_readResult = result; }
    void setInitialized(bool initialized) { m_initialized = initialized; }

private:
    std::atomic<bool> m_readResult{true};
    std::atomic<bool> m_initialized{true};
    kxtypeplate::IdentStatisticTypeplate m_board;
    kxtypeplate::SetIdentModification m_boardSet;
};

/// The typeplate parts every amplifier shares: those of every board and
/// the main PCB.
template <class Iface>
class FakeTypePlateAmpBase : public FakeTypePlateBase<Iface>
{
public:
    using FakeTypePlateBase<Iface>::board;

    hw::PcbTypeplate const& pcb() const override { return m_pcb; }
    hw::PcbTypeplateSet const& pcbSet() const override { return m_pcbSet; }

    hw::PcbTypeplate& pcb() { return m_pcb; }

private:
    hw::PcbTypeplate m_pcb;
    hw::PcbTypeplateSet m_pcbSet;
};

class FakeTypePlateAmp : public FakeTypePlateAmpBase<hw::ITypePlateAmp>
{
};

class FakeTypePlateAmpFg : public FakeTypePlateAmpBase<hw::ITypePlateAmpFg>
{
public:
    /// Throw std::out_of_range for a value outside FMainAmpPcbs.
    hw::PcbTypeplate const& pcbF(hw::enums::FMainAmpPcbs pcb) const override;
    hw::PcbTypeplateSet const& pcbFSet(hw::enums::FMainAmpPcbs pcb) const override;
    hw::PcbTypeplate& pcbF(hw::enums::FMainAmpPcbs pcb);

private:
    std::array<hw::PcbTypeplate, 4> m_pcbs;
    std::array<hw::PcbTypeplateSet, 4> m_pcbSets;
};

class FakeTypePlatePreAmpCde : public FakeTypePlateAmpBase<hw::ITypePlatePreAmpCde>
{
public:
    hw::AdjustmentValues const& adjValues() const override { return m_adjValues; }
    hw::AdjustmentValuesSet& adjValuesSet() override { return m_adjValuesSet; }
    hw::PreAmpCdeCal const& ampCal() const override { return m_ampCal; }
    hw::PreAmpCdeCalSet& ampCalSet() override { return m_ampCalSet; }

    hw::AdjustmentValues& adjValues() { return m_adjValues; }
    hw::PreAmpCdeCal& ampCal() { return m_ampCal; }

private:
    hw::AdjustmentValues m_adjValues;
    hw::AdjustmentValuesSet m_adjValuesSet;
    hw::PreAmpCdeCal m_ampCal;
    hw::PreAmpCdeCalSet m_ampCalSet;
};

class FakeTypePlatePreAmpFg : public FakeTypePlateAmpBase<hw::ITypePlatePreAmpFg>
{
public:
    hw::PreAmpAssemblyCalValue const& assemblyCal() const override { return m_assemblyCal; }
    hw::PreAmpAssemblyCalSet const& assemblyCalSet() const override { return m_assemblyCalSet; }
    hw::PreAmpFgCal const& cal() const override { return m_cal; }
    hw::PreAmpFgCalSet const& calSet() const override { return m_calSet; }

    /// The test assigns the assembly calibration here.
    hw::PreAmpAssemblyCalValue& assemblyCal() { return m_assemblyCal; }
    hw::PreAmpFgCal& cal() { return m_cal; }

private:
    hw::PreAmpAssemblyCalValue m_assemblyCal;
    hw::PreAmpAssemblyCalSet m_assemblyCalSet;
    hw::PreAmpFgCal m_cal;
    hw::PreAmpFgCalSet m_calSet;
};

// ---- input parts: each accessor first runs the due readings; the test
// assigns a reading with the setter of the same name (std::nullopt: no
// valid reading). The pv entry points do nothing.

class FakeMainAmpCdeIn : public hw::IMainAmpCdeIn
{
public:
    explicit FakeMainAmpCdeIn(FakeBoardCore const& core) : m_core(core) {}

    PvValue<tarvel::vop::vtx::structs::cde::MainAmpCurrent> const& curr() const override;
    PvValue<tarvel::vop::vtx::structs::cde::MainAmpVoltage> const& volt() const override;
    PvValue<tarvel::vop::vtx::structs::cde::MainAmpTemperature> const& temp() const override;
    PvValue<tarvel::vop::vtx::structs::cde::MainAmpGpio> const& gpio() const override;
    PvValue<tarvel::vop::vtx::structs::cde::MainAmpTransistors> const& transistor() const override;
    void pvAdc(kxsharedmemory::adcpv::MainAmpCde const& record) override;
    void pvGpio(kxsharedmemory::gpiopv::MainAmpCde const& record) override;

    void curr(std::optional<tarvel::vop::vtx::structs::cde::MainAmpCurrent> reading)
    {
        m_curr = std::move(reading);
    }
    void volt(std::optional<tarvel::vop::vtx::structs::cde::MainAmpVoltage> reading)
    {
        m_volt = std::move(reading);
    }
    void temp(std::optional<tarvel::vop::vtx::structs::cde::MainAmpTemperature> reading)
    {
        m_temp = std::move(reading);
    }
    void gpio(std::optional<tarvel::vop::vtx::structs::cde::MainAmpGpio> reading)
    {
        m_gpio = std::move(reading);
    }
    void transistor(std::optional<tarvel::vop::vtx::structs::cde::MainAmpTransistors> reading)
    {
        m_transistor = std::move(reading);
    }

private:
    FakeBoardCore const& m_core;
    PvValue<tarvel::vop::vtx::structs::cde::MainAmpCurrent> m_curr;
    PvValue<tarvel::vop::vtx::structs::cde::MainAmpVoltage> m_volt;
    PvValue<tarvel::vop::vtx::structs::cde::MainAmpTemperature> m_temp;
    PvValue<tarvel::vop::vtx::structs::cde::MainAmpGpio> m_gpio;
    PvValue<tarvel::vop::vtx::structs::cde::MainAmpTransistors> m_transistor;
};

class FakePreAmpCdeIn : public hw::IPreAmpCdeIn
{
public:
    explicit FakePreAmpCdeIn(FakeBoardCore const& core) : m_core(core) {}

    PvValue<tarvel::vop::vtx::structs::PreAmpRfInDet> const& rfInDet() const override;
    PvValue<tarvel::vop::vtx::structs::cde::PreAmpVoltage> const& volt() const override;
    PvValue<tarvel::vop::vtx::structs::cde::PreAmpTemperature> const& temp() const override;
    PvValue<tarvel::vop::vtx::structs::cde::PreAmpGpio> const& gpio() const override;
    void pvAdc(kxsharedmemory::adcpv::PreAmpCde const& record) override;
    void pvGpio(kxsharedmemory::gpiopv::PreAmpCde const& record) override;
    /// Logged as "in.setRfInCalInterpolationPoint(<volt>V, <dBm>dBm)".
    void setRfInCalInterpolationPoint(tarvel::vop::vtx::structs::CalRfIn const& point) override;

    void rfInDet(std::optional<tarvel::vop::vtx::structs::PreAmpRfInDet> reading)
    {
        m_rfInDet = std::move(reading);
    }
    void volt(std::optional<tarvel::vop::vtx::structs::cde::PreAmpVoltage> reading)
    {
        m_volt = std::move(reading);
    }
    void temp(std::optional<tarvel::vop::vtx::structs::cde::PreAmpTemperature> reading)
    {
        m_temp = std::move(reading);
    }
    void gpio(std::optional<tarvel::vop::vtx::structs::cde::PreAmpGpio> reading)
    {
        m_gpio = std::move(reading);
    }

private:
    FakeBoardCore const& m_core;
    PvValue<tarvel::vop::vtx::structs::PreAmpRfInDet> m_rfInDet;
    PvValue<tarvel::vop::vtx::structs::cde::PreAmpVoltage> m_volt;
    PvValue<tarvel::vop::vtx::structs::cde::PreAmpTemperature> m_temp;
    PvValue<tarvel::vop::vtx::structs::cde::PreAmpGpio> m_gpio;
};

class FakeMainAmpFgIn : public hw::IMainAmpFgIn
{
public:
    explicit FakeMainAmpFgIn(FakeBoardCore const& core) : m_core(core) {}

    PvValue<tarvel::vop::vtx::structs::fg::MainAmpCurrent> const& curr() const override;
    PvValue<tarvel::vop::vtx::structs::fg::MainAmpVoltage> const& volt() const override;
    PvValue<tarvel::vop::vtx::structs::fg::MainAmpTemperature> const& temp() const override;
    PvValue<tarvel::vop::vtx::structs::fg::MainAmpGpio> const& gpio() const override;
    PvValue<tarvel::vop::vtx::structs::fg::MainAmpTransistors> const& transistor() const override;
    void pvAdc(kxsharedmemory::adcpv::MainAmpFg const& record) override;
    void pvGpio(kxsharedmemory::gpiopv::MainAmpFg const& record) override;

    void curr(std::optional<tarvel::vop::vtx::structs::fg::MainAmpCurrent> reading)
    {
        m_curr = std::move(reading);
    }
    void volt(std::optional<tarvel::vop::vtx::structs::fg::MainAmpVoltage> reading)
    {
        m_volt = std::move(reading);
    }
    void temp(std::optional<tarvel::vop::vtx::structs::fg::MainAmpTemperature> reading)
    {
        m_temp = std::move(reading);
    }
    void gpio(std::optional<tarvel::vop::vtx::structs::fg::MainAmpGpio> reading)
    {
        m_gpio = std::move(reading);
    }
    void transistor(std::optional<tarvel::vop::vtx::structs::fg::MainAmpTransistors> reading)
    {
        m_transistor = std::move(reading);
    }

private:
    FakeBoardCore const& m_core;
    PvValue<tarvel::vop::vtx::structs::fg::MainAmpCurrent> m_curr;
    PvValue<tarvel::vop::vtx::structs::fg::MainAmpVoltage> m_volt;
    PvValue<tarvel::vop::vtx::structs::fg::MainAmpTemperature> m_temp;
    PvValue<tarvel::vop::vtx::structs::fg::MainAmpGpio> m_gpio;
    PvValue<tarvel::vop::vtx::structs::fg::MainAmpTransistors> m_transistor;
};

class FakePreAmpFgIn : public hw::IPreAmpFgIn
{
public:
    explicit FakePreAmpFgIn(FakeBoardCore const& core) : m_core(core) {}

    PvValue<tarvel::vop::vtx::structs::PreAmpRfInDet> const& rfInDet() const override;
    PvValue<tarvel::vop::vtx::structs::fg::PreAmpVoltage> const& volt() const override;
    PvValue<tarvel::vop::vtx::structs::fg::PreAmpTemperature> const& temp() const override;
    PvValue<tarvel::vop::vtx::structs::fg::PreAmpGpio> const& gpio() const override;
    PvValue<tarvel::vop::vtx::structs::fg::PreAmpCurrent> const& curr() const override;
    void pvAdc(kxsharedmemory::adcpv::PreAmpFg const& record) override;
    void pvGpio(kxsharedmemory::gpiopv::PreAmpFg const& record) override;

    void rfInDet(std::optional<tarvel::vop::vtx::structs::PreAmpRfInDet> reading)
    {
        m_rfInDet = std::move(reading);
    }
    void volt(std::optional<tarvel::vop::vtx::structs::fg::PreAmpVoltage> reading)
    {
        m_volt = std::move(reading);
    }
    void temp(std::optional<tarvel::vop::vtx::structs::fg::PreAmpTemperature> reading)
    {
        m_temp = std::move(reading);
    }
    void gpio(std::optional<tarvel::vop::vtx::structs::fg::PreAmpGpio> reading)
    {
        m_gpio = std::move(reading);
    }
    void curr(std::optional<tarvel::vop::vtx::structs::fg::PreAmpCurrent> reading)
    {
        m_curr = std::move(reading);
    }

private:
    FakeBoardCore const& m_core;
    PvValue<tarvel::vop::vtx::structs::PreAmpRfInDet> m_rfInDet;
    PvValue<tarvel::vop::vtx::structs::fg::PreAmpVoltage> m_volt;
    PvValue<tarvel::vop::vtx::structs::fg::PreAmpTemperature> m_temp;
    PvValue<tarvel::vop::vtx::structs::fg::PreAmpGpio> m_gpio;
    PvValue<tarvel::vop::vtx::structs::fg::PreAmpCurrent> m_curr;
};

// ---- output parts: every command logged and answered as scripted; the
// set points of an accepted setBiasCurrents/setBiasCurrentsDrvs are stored.

class FakeMainAmpCdeOut : public hw::IMainAmpCdeOut
{
public:
    explicit FakeMainAmpCdeOut(FakeBoardCore const& core) : m_core(core) {}

    /// Logged; answers the scripted set ({} at first).
    std::set<unsigned int> biasCurrentCalibration() override;
    BiasCurrentsValue const& biasCurrents() const override { return m_biasCurrents; }
    BiasCurrentDrvsValue const& biasCurrentDrvs() const override { return m_biasCurrentDrvs; }
    bool setBiasCurrents(BiasCurrents const& currents) override;
    bool setBiasCurrentsDrvs(BiasCurrentDrvs const& currents) override;
    bool setTransistorsOpState(tarvel::vop::vtx::enums::OpStateAmpOut state) override;
    void pvMainTranStates(kxsharedmemory::statuspv::TransistorStates const& report) override;
    bool gpioSet(tarvel::vop::vtx::enums::cde::GpioAmpMain gpio, bool on) override;
    bool potiSet(tarvel::vop::vtx::enums::cde::PotiAmpMain poti, unsigned int value) override;
    PotiValue const& potis() const override { return m_potis; }
    bool potiEepSet(tarvel::vop::vtx::enums::cde::PotiAmpMain poti, unsigned int value) override;
    PotiValue const& potisEep() const override { return m_potisEep; }
    bool dacSet(tarvel::vop::vtx::enums::cde::DacAmpMain dac, unsigned int value) override;

    void setCalibrationResult(std::set<unsigned int> failed);
    BiasCurrentsValue& biasCurrents() { return m_biasCurrents; }
    BiasCurrentDrvsValue& biasCurrentDrvs() { return m_biasCurrentDrvs; }
    PotiValue& potis() { return m_potis; }
    PotiValue& potisEep() { return m_potisEep; }

private:
    FakeBoardCore const& m_core;
    mutable std::mutex m_mutex; // guards m_calibrationResult
    std::set<unsigned int> m_calibrationResult;
    BiasCurrentsValue m_biasCurrents;
    BiasCurrentDrvsValue m_biasCurrentDrvs{BiasCurrentDrvs{1600, 1600}};
    PotiValue m_potis;
    PotiValue m_potisEep;
};

class FakePreAmpCdeOut : public hw::IPreAmpCdeOut
{
public:
    explicit FakePreAmpCdeOut(FakeBoardCore const& core) : m_core(core) {}

    bool potiSet(tarvel::vop::vtx::enums::cde::PotiAmpPre poti, unsigned int value) override;
    PotiValue const& potis() const override { return m_potis; }
    bool potiEepSet(tarvel::vop::vtx::enums::cde::PotiAmpPre poti, unsigned int value) override;
    PotiValue const& potisEep() const override { return m_potisEep; }
    bool gainRamped(unsigned int start, unsigned int end, unsigned int step) override;
    bool EnableSplitter(bool on) override;
    bool EnableSpiForDigAtt(bool on) override;
    bool EnableOsc(bool on) override;
    bool PkReset(bool on) override;
    bool RfOff(bool on) override;
    bool RfAtt(unsigned int setting) override;
    bool ThrPwrIn(unsigned int dBm) override;
    /// Logged as "setRfInCalInterpolationPoint(<volt>V, <dBm>dBm)".
    void setRfInCalInterpolationPoint(tarvel::vop::vtx::structs::CalRfIn const& point) override;
    bool dacSet(tarvel::vop::vtx::enums::cde::DacAmpPre dac, unsigned int value) override;

    PotiValue& potis() { return m_potis; }
    PotiValue& potisEep() { return m_potisEep; }

private:
    FakeBoardCore const& m_core;
    PotiValue m_potis;
    PotiValue m_potisEep;
};

class FakeMainAmpFgOut : public hw::IMainAmpFgOut
{
public:
    explicit FakeMainAmpFgOut(FakeBoardCore const& core) : m_core(core) {}

    /// Logged; answers the scripted set ({} at first).
    std::set<unsigned int> biasCurrentCalibration() override;
    BiasCurrentsValue const& biasCurrents() const override { return m_biasCurrents; }
    DriversValue const& biasCurrentDrvs() const override { return m_biasCurrentDrvs; }
    bool setBiasCurrents(BiasCurrents const& currents) override;
    bool setBiasCurrentsDrvs(tarvel::vop::vtx::structs::fg::MainAmpDrivers const& drivers) override;
    bool setTransistorsOpState(tarvel::vop::vtx::enums::OpStateAmpOut state) override;
    void pvMainTranStates(kxsharedmemory::statuspv::TransistorStates const& report) override;
    bool gpioSet(tarvel::vop::vtx::enums::fg::GpioAmpMain gpio, bool on) override;
    bool dacSet(tarvel::vop::vtx::enums::fg::DacAmpMain dac, unsigned int value) override;

    void setCalibrationResult(std::set<unsigned int> failed);
    BiasCurrentsValue& biasCurrents() { return m_biasCurrents; }
    DriversValue& biasCurrentDrvs() { return m_biasCurrentDrvs; }

private:
    FakeBoardCore const& m_core;
    mutable std::mutex m_mutex; // guards m_calibrationResult
    std::set<unsigned int> m_calibrationResult;
    BiasCurrentsValue m_biasCurrents;
    DriversValue m_biasCurrentDrvs;
};

class FakePreAmpFgOut : public hw::IPreAmpFgOut
{
public:
    explicit FakePreAmpFgOut(FakeBoardCore const& core) : m_core(core) {}

    bool gpioSet(tarvel::vop::vtx::enums::fg::GpioAmpPre gpio, bool on) override;
    bool dacSet(tarvel::vop::vtx::enums::fg::DacAmpPre dac, unsigned int value) override;
    bool potiSet(tarvel::vop::vtx::enums::fg::PotiAmpPre poti, unsigned int value) override;
    PotiValue const& potis() const override { return m_potis; }
    /// Logged with the eight settings in their order:
    /// "assemblyInit({1, 512, ...})".
    bool assemblyInit(tarvel::vop::vtx::structs::fg::PreAmpAssemblyCal const& cal) override;
    bool gainRamped(unsigned int start, unsigned int end, unsigned int step) override;
    /// Logged with the bits, the highest first: "digitalGainSet(000101)".
    void digitalGainSet(std::bitset<6> const& bits) override;

    PotiValue& potis() { return m_potis; }

private:
    FakeBoardCore const& m_core;
    PotiValue m_potis;
};

// ---- boards

/// The board parts of every fake: slot, type, error value, typeplate and
/// parts, and the test's side of the board's core.
template <class Iface, class Tp, class In, class Out, class TypeEnum>
class FakeBoard : public Iface
{
public:
    using ErrorValue = typename Iface::ErrorValue;
    using TimePoint = FakeBoardCore::TimePoint;

    FakeBoard(TypeEnum type, hw::BusModule address, std::shared_ptr<BoardCallLog> log)
        : m_core(address, std::move(log)), m_type(type), m_in(m_core), m_out(m_core)
    {
    }

    FakeBoard(FakeBoard const&) = delete;
    FakeBoard& operator=(FakeBoard const&) = delete;

    ErrorValue const& error() const override { return m_error; }
    hw::BusModule const& addr() const override { return m_core.address(); }
    Tp& tp() override { return m_tp; }
    Tp const& tp() const override { return m_tp; }
    In& in() override { return m_in; }
    In const& in() const override { return m_in; }
    Out& out() override { return m_out; }
    TypeEnum type() const override { return m_type.load(); }
    bool isInitialized() const override { return m_initialized.load(); }

    // The test's side.
    Tp& typeplate() { return m_tp; }
    In& inputs() { return m_in; }
    Out& outputs() { return m_out; }
    ErrorValue& errorValue() { return m_error; }
    void setType(TypeEnum type) { m_type = type; }
    void setInitialized(bool initialized) { m_initialized = initialized; }
    /// What every later call of `command` ("opState", "gpioSet", ...)
    /// answers.
    void answer(std::string const& command, bool result) { m_core.answer(command, result); }
    /// Runs `change` once the product clock has reached `when` (see the
    /// file's comment).
    void at(TimePoint when, std::function<void()> change) { m_core.at(when, std::move(change)); }
    void applyDue() { m_core.applyDue(); }
    /// Scheduled changes not yet run.
    std::size_t pending() const { return m_core.pending(); }
    BoardCallLog& log() { return m_core.log(); }
    /// The texts of the log (of every board sharing it).
    std::vector<std::string> calls() const { return m_core.log().texts(); }

protected:
    FakeBoardCore m_core;

private:
    std::atomic<TypeEnum> m_type;
    std::atomic<bool> m_initialized{true};
    ErrorValue m_error;
    Tp m_tp;
    In m_in;
    Out m_out;
};

/// The amplifier parts of every fake: the operating state (stored when
/// opState is accepted; off at first).
template <class Iface, class Tp, class In, class Out>
class FakeAmpBoard : public FakeBoard<Iface, Tp, In, Out, tarvel::vop::vtx::enums::AmpType>
{
public:
    using AmpType = tarvel::vop::vtx::enums::AmpType;
    using OpStateAmpOut = tarvel::vop::vtx::enums::OpStateAmpOut;

    using FakeBoard<Iface, Tp, In, Out, AmpType>::FakeBoard;

    bool opState(OpStateAmpOut state) override { return _switched("opState", detail::stateText(state), state); }
    OpStateAmpOut opState() const override { return m_state.load(); }

protected:
    /// A state command: logged, answered, and the state stored when
    /// accepted.
    bool _switched(std::string const& command, std::string const& arguments, OpStateAmpOut state)
    {
        if (!this->m_core.command(command, arguments)) {
            return false;
        }
        m_state = state;
        return true;
    }

private:
    std::atomic<OpStateAmpOut> m_state{OpStateAmpOut::off};
};

/// A main amplifier's state operations, logged as "setToOperate()" and so on.
template <class Iface, class Tp, class In, class Out>
class FakeMainAmpBoard : public FakeAmpBoard<Iface, Tp, In, Out>
{
    using Base = FakeAmpBoard<Iface, Tp, In, Out>;

public:
    using Base::Base;

    bool setToOperate() override { return this->_switched("setToOperate", "", Base::OpStateAmpOut::operate); }
    bool setToStandby() override { return this->_switched("setToStandby", "", Base::OpStateAmpOut::standby); }
    bool setToOff() override { return this->_switched("setToOff", "", Base::OpStateAmpOut::off); }
};

/// A preamplifier's gain ("gain(-3.50)", "initGain(0.00)"), its limits and
/// 0-dB value as the test sets them (-31.75, 31.75 and 0 at first), and its
/// state operations.
template <class Iface, class Tp, class In, class Out>
class FakePreAmpBoard : public FakeAmpBoard<Iface, Tp, In, Out>
{
    using Base = FakeAmpBoard<Iface, Tp, In, Out>;

public:
    using Base::Base;

    bool gain(double gainDb) override { return this->m_core.command("gain", detail::dbText(gainDb)); }
    bool initGain(double gainDb) override { return this->m_core.command("initGain", detail::dbText(gainDb)); }
    double gainMin() const override { return m_gainMin.load(); }
    double gainMax() const override { return m_gainMax.load(); }
    double gain0dB() const override { return m_gain0dB.load(); }
    bool setToOperate() override { return this->_switched("setToOperate", "", Base::OpStateAmpOut::operate); }
    bool setToStandby() override { return this->_switched("setToStandby", "", Base::OpStateAmpOut::standby); }
    bool setToOff() override { return this->_switched("setToOff", "", Base::OpStateAmpOut::off); }

    void setGainLimits(double minDb, double maxDb)
    {
        m_gainMin = minDb;
        m_gainMax = maxDb;
    }
    void setGain0dB(double value) { m_gain0dB = value; }

private:
    std::atomic<double> m_gainMin{-31.75};
    std::atomic<double> m_gainMax{31.75};
    std::atomic<double> m_gain0dB{0.0};
};

/// A CDE main amplifier, type mainAmpCDE.
class FakeMainAmpCde final
    : public FakeMainAmpBoard<hw::IMainAmpCde, FakeTypePlateAmp, FakeMainAmpCdeIn, FakeMainAmpCdeOut>
{
public:
    explicit FakeMainAmpCde(hw::BusModule address, std::shared_ptr<BoardCallLog> log = {});
};

/// A CDE preamplifier, type preAmpCDE.
class FakePreAmpCde final
    : public FakePreAmpBoard<hw::IPreAmpCde, FakeTypePlatePreAmpCde, FakePreAmpCdeIn, FakePreAmpCdeOut>
{
public:
    explicit FakePreAmpCde(hw::BusModule address, std::shared_ptr<BoardCallLog> log = {});
};

/// An FG main amplifier, type mainAmpFG.
class FakeMainAmpFg final
    : public FakeMainAmpBoard<hw::IMainAmpFg, FakeTypePlateAmpFg, FakeMainAmpFgIn, FakeMainAmpFgOut>
{
public:
    explicit FakeMainAmpFg(hw::BusModule address, std::shared_ptr<BoardCallLog> log = {});
};

/// An FG preamplifier, type preAmpFG (setType(preAmpF) for an F one).
class FakePreAmpFg final
    : public FakePreAmpBoard<hw::IPreAmpFg, FakeTypePlatePreAmpFg, FakePreAmpFgIn, FakePreAmpFgOut>
{
public:
    explicit FakePreAmpFg(hw::BusModule address, std::shared_ptr<BoardCallLog> log = {});
};

/// Readings of an FG main amplifier inside every row of the module's
/// supervision and the FG default limits: supplies at their nominal values
/// (Vdd 28 V), every gate current 0 mA, drain currents 1000 mA (the
/// pre-driver's 300 mA), temperatures 50 degrees Celsius.
tarvel::vop::vtx::structs::fg::MainAmpVoltage fgMainVoltagesInRange();
tarvel::vop::vtx::structs::fg::MainAmpTransistors fgMainTransistorsInRange();

/// The supplies of an FG preamplifier at their nominal values, inside every
/// row of the module's supervision and step-2 checks except the drain
/// supply's maximum before it is switched on (24 V): the drain supply at
/// 28 V.
tarvel::vop::vtx::structs::fg::PreAmpVoltage fgPreVoltagesInRange();

} // namespace businesslogic::vtx::test

#pragma once

// Fake power-supply (PAB) and power-detector boards of the driver for
// tests of the business modules, on the same core as the fake amplifier
// boards (kit/FakeAmpBoards.h): one ordered call log that several boards
// may share, scripted answers, readings the test assigns (or schedules on
// the product clock) through setters named like the accessors.
//
// Commands logged: "relayOn(true)", "drainSwOn(false)",
// "potiSet(fwdOffset, 20)", "potiEepSet(rflOffset, 7)",
// "gpioSet(potiReset, true)", "init()". An accepted relay, drain-switch or
// potentiometer setting is stored (relay and drain switch off at first,
// as the driver's boards switch them off when they are built).
//
// Threads: any, as the amplifier fakes.

#include <atomic>
#include <memory>
#include <optional>
#include <utility>

#include "TarvelVop/converter/vtx/enums/PabType.h"
#include "TarvelVop/converter/vtx/enums/PdType.h"
#include "businesslogic/vtx/hw/pab/IPab.h"
#include "businesslogic/vtx/hw/pd/IPd.h"
#include "businesslogic/vtx/hw/typeplate/ITypePlatePd.h"
#include "kit/FakeAmpBoards.h"

namespace businesslogic::vtx::test {

// ---- typeplates

/// A PAB's typeplate: identity and statistics only.
class FakeTypePlate : public FakeTypePlateBase<hw::ITypePlate>
{
};

/// A detector's typeplate: its two PCB records and the probes'
/// calibration, published values the test sets.
class FakeTypePlatePd : public FakeTypePlateBase<hw::ITypePlatePd>
{
public:
    using FakeTypePlateBase::board;

    hw::PcbTypeplate const& mcPcb() const override { return m_mcPcb; }
    hw::PcbTypeplateSet const& mcPcbSet() const override { return m_mcPcbSet; }
    hw::PcbTypeplate const& pdPcb() const override { return m_pdPcb; }
    hw::PcbTypeplateSet const& pdPcbSet() const override { return m_pdPcbSet; }
    hw::PdCal const& pdCal() const override { return m_pdCal; }
    hw::PdCalSet& pdCalSet() override { return m_pdCalSet; }

    hw::PdCal& pdCal() { return m_pdCal; }

private:
    hw::PcbTypeplate m_mcPcb;
    hw::PcbTypeplateSet m_mcPcbSet;
    hw::PcbTypeplate m_pdPcb;
    hw::PcbTypeplateSet m_pdPcbSet;
    hw::PdCal m_pdCal;
    hw::PdCalSet m_pdCalSet;
};

// ---- input parts: each accessor first runs the due readings; the pv entry
// points and cal() do nothing.

class FakePabLambdaIn : public hw::IPabLambdaIn
{
public:
    explicit FakePabLambdaIn(FakeBoardCore const& core) : m_core(core) {}

    void pvGpio(kxsharedmemory::gpiopv::Pab const& record) override;
    GpioValue const& gpio() const override;

    void gpio(std::optional<tarvel::vop::vtx::structs::PabGpio> reading) { m_gpio = std::move(reading); }

private:
    FakeBoardCore const& m_core;
    GpioValue m_gpio;
};

class FakePdCdeIn : public hw::IPdCdeIn
{
public:
    explicit FakePdCdeIn(FakeBoardCore const& core) : m_core(core) {}

    void pvAdc(kxsharedmemory::adcpv::PdCde const& record) override;
    void pvGpio(kxsharedmemory::gpiopv::PdCde const& record) override;
    PvValue<tarvel::vop::vtx::structs::cde::PdVoltage> const& voltages() const override;
    PvValue<tarvel::vop::vtx::structs::PdProbes> const& probes() const override;
    PvValue<double> const& temp() const override;
    void cal(tarvel::vop::vtx::structs::Cal const& forward, tarvel::vop::vtx::structs::Cal const& reflected) override;

    void voltages(std::optional<tarvel::vop::vtx::structs::cde::PdVoltage> reading)
    {
        m_voltages = std::move(reading);
    }
    void probes(std::optional<tarvel::vop::vtx::structs::PdProbes> reading) { m_probes = std::move(reading); }
    void temp(std::optional<double> reading) { m_temp = reading; }

private:
    FakeBoardCore const& m_core;
    PvValue<tarvel::vop::vtx::structs::cde::PdVoltage> m_voltages;
    PvValue<tarvel::vop::vtx::structs::PdProbes> m_probes;
    PvValue<double> m_temp;
};

class FakePdFgIn : public hw::IPdFgIn
{
public:
    explicit FakePdFgIn(FakeBoardCore const& core) : m_core(core) {}

    void pvAdc(kxsharedmemory::adcpv::PdFg const& record) override;
    void pvGpio(kxsharedmemory::gpiopv::PdFg const& record) override;
    PvValue<tarvel::vop::vtx::structs::fg::PdVoltage> const& voltages() const override;
    PvValue<tarvel::vop::vtx::structs::PdProbes> const& probes() const override;
    PvValue<tarvel::vop::vtx::structs::fg::PdTemperature> const& temp() const override;
    void cal(tarvel::vop::vtx::structs::Cal const& forward, tarvel::vop::vtx::structs::Cal const& reflected) override;

    void voltages(std::optional<tarvel::vop::vtx::structs::fg::PdVoltage> reading)
    {
        m_voltages = std::move(reading);
    }
    void probes(std::optional<tarvel::vop::vtx::structs::PdProbes> reading) { m_probes = std::move(reading); }
    void temp(std::optional<tarvel::vop::vtx::structs::fg::PdTemperature> reading) { m_temp = std::move(reading); }

private:
    FakeBoardCore const& m_core;
    PvValue<tarvel::vop::vtx::structs::fg::PdVoltage> m_voltages;
    PvValue<tarvel::vop::vtx::structs::PdProbes> m_probes;
    PvValue<tarvel::vop::vtx::structs::fg::PdTemperature> m_temp;
};

// ---- output parts

class FakePabLambdaOut : public hw::IPabLambdaOut
{
public:
    explicit FakePabLambdaOut(FakeBoardCore const& core) : m_core(core) {}

    bool relayOn(bool on) override;
    bool drainSwOn(bool on) override;

    /// The last accepted settings; off at first.
    bool relay() const { return m_relay.load(); }
    bool drainSwitch() const { return m_drainSwitch.load(); }

private:
    FakeBoardCore const& m_core;
    std::atomic<bool> m_relay{false};
    std::atomic<bool> m_drainSwitch{false};
};

class FakePdCdeOut : public hw::IPdCdeOut
{
public:
    explicit FakePdCdeOut(FakeBoardCore const& core) : m_core(core) {}

    bool potiSet(tarvel::vop::vtx::enums::cde::PotiPd poti, unsigned int value) override;
    PotiValue const& potis() const override { return m_potis; }
    bool potiEepSet(tarvel::vop::vtx::enums::cde::PotiPd poti, unsigned int value) override;
    PotiValue const& potisEep() const override { return m_potisEep; }
    void init() override;

    PotiValue& potis() { return m_potis; }
    PotiValue& potisEep() { return m_potisEep; }

private:
    FakeBoardCore const& m_core;
    PotiValue m_potis;
    PotiValue m_potisEep;
};

class FakePdFgOut : public hw::IPdFgOut
{
public:
    explicit FakePdFgOut(FakeBoardCore const& core) : m_core(core) {}

    bool potiSet(tarvel::vop::vtx::enums::fg::PotiPd poti, unsigned int value) override;
    PotiValue const& potis() const override { return m_potis; }
    bool gpioSet(tarvel::vop::vtx::enums::fg::GpioPd gpio, bool on) override;
    void init() override;

    PotiValue& potis() { return m_potis; }

private:
    FakeBoardCore const& m_core;
    PotiValue m_potis;
};

// ---- boards

/// A PAB driven through the MicroBlaze's SPI access, type lambda.
class FakePabLambda final
    : public FakeBoard<hw::IPabLambda, FakeTypePlate, FakePabLambdaIn, FakePabLambdaOut,
                       tarvel::vop::vtx::enums::PabType>
{
public:
    explicit FakePabLambda(hw::BusModule address, std::shared_ptr<BoardCallLog> log = {});
};

/// A CDE power detector, type cdeInternal (setType(cdeCombiner) for a
/// combiner).
class FakePdCde final
    : public FakeBoard<hw::IPdCde, FakeTypePlatePd, FakePdCdeIn, FakePdCdeOut, tarvel::vop::vtx::enums::PdType>
{
public:
    explicit FakePdCde(hw::BusModule address, std::shared_ptr<BoardCallLog> log = {});
};

/// An FG power detector, type fg.
class FakePdFg final
    : public FakeBoard<hw::IPdFg, FakeTypePlatePd, FakePdFgIn, FakePdFgOut, tarvel::vop::vtx::enums::PdType>
{
public:
    explicit FakePdFg(hw::BusModule address, std::shared_ptr<BoardCallLog> log = {});
};

} // namespace businesslogic::vtx::test

#pragma once

// Test modules of a unit for the device layer: power detectors whose
// probes a test sets and whose output-mode changes go into the device's
// call log, and preamplifiers with settable gain limits whose gain commands
// go there too; with the two collections the unit hands out.

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/UnitCallLog.h"
#include "unit/hw/amps/IAmpPre.h"
#include "unit/hw/amps/IAmps.h"
#include "unit/hw/pds/IPd.h"
#include "unit/hw/pds/IPds.h"

namespace businesslogic::vtx::test {

/// The module part of a test module: its slot, and a supervision that
/// answers true and checks nothing.
template <typename I>
class TestModule : public I
{
public:
    explicit TestModule(hw::BusModule address) : m_address(address) {}

    hw::BusModule const& addr() const override { return m_address; }
    bool init() override { return true; }
    void reset() override {}
    bool checkTemperatures(ILimitsTempGet const&) override { return true; }
    bool checkVoltages() override { return true; }
    double temperatureAverage() override { return 0.0; }
    double temperatureMax() override { return 0.0; }

private:
    hw::BusModule const m_address;
};

/// changeOutputMode and onStep2 are recorded as "<slot>, <mode>, <six
/// values>" under their names and answer the log's script and the
/// detector's own answer (both must be true). setProbes assigns the probes on the calling thread,
/// which is where the probes' subscribers run.
class TestPd : public TestModule<IPd>
{
public:
    TestPd(UnitCallLog& log, unsigned unit, hw::BusModule address, PdType type);

    void setProbes(std::optional<tarvel::vop::vtx::structs::PdProbes> probes);
    /// Forward and reflected power in dBm (the other probe fields 0).
    void setPowers(double forwardDbm, double reflectedDbm);
    void setAnswer(bool answer) { m_answer = answer; }

    bool onStep2(OutputMode mode, PotiValues const& values) override;
    bool changeOutputMode(OutputMode mode, PotiValues const& values) override;
    bool potiRfl(unsigned int value) override;
    bool potiFwd(unsigned int value) override;
    ProbesValue const& probes() const override { return m_probes; }
    PdType type() const override { return m_type; }
    std::string idStr() const override;
    bool isFwdPoti0() const override { return true; }
    bool setPotiFwd(unsigned int value) override { return potiFwd(value); }
    bool setPotiRfl(unsigned int value) override { return potiRfl(value); }

private:
    bool _record(std::string const& operation, OutputMode mode, PotiValues const& values);

    UnitCallLog& m_log;
    unsigned const m_unit;
    PdType const m_type;
    std::atomic<bool> m_answer{true};
    ProbesValue m_probes;
};

/// The unit's detectors by slot; they live as long as the collection.
class TestPds : public IPds
{
public:
    TestPds(UnitCallLog& log, unsigned unit) : m_log(log), m_unit(unit) {}

    /// A detector at `address`, replacing one there. Start-up only.
    TestPd& add(hw::BusModule const& address, tarvel::vop::vtx::enums::PdType type);
    /// The detector at `address`; std::out_of_range when there is none.
    TestPd& at(hw::BusModule const& address) const;

    std::vector<IPd const*> get() const override;
    std::vector<IPd*> get() override;
    IPd* get(hw::BusModule const& address) const override;

private:
    UnitCallLog& m_log;
    unsigned const m_unit;
    std::map<hw::BusModule, std::unique_ptr<TestPd>> m_pds;
};

/// gainSet is recorded as "<slot>, <gain with two decimals>" under
/// "gainSet" and answers the log's script; the gain limits and the
/// attenuation for 0 dB are plain values; report0dB stores one and raises
/// gain0dBChanged with it. The RF steps answer true and do nothing.
class TestAmpPre : public TestModule<IAmpPreCde>
{
public:
    TestAmpPre(UnitCallLog& log, unsigned unit, hw::BusModule address);

    void setGainLimits(double gainMin, double gainMax);
    void report0dB(double attenuation);

    bool checkCurrents(bool, ILimitsCurrentGet const&) override { return true; }
    bool checkGpios() override { return true; }
    bool onStep2SetConstBiasCurrents(BiasCurrents const&) override { return true; }
    bool onStep2CheckVoltages(TimePoint const&) override { return true; }
    bool onStep2CheckBeforeVoltage(TimePoint const&) override { return true; }
    bool onStep2SetProtectionThresholds(BiasCurrents const&) override { return true; }
    tarvel::vop::vtx::enums::AmpType type() const override { return tarvel::vop::vtx::enums::AmpType::preAmpCDE; }
    bool onStep3CheckInputLevel() override { return true; }
    bool onStep3SetInitialGain(double) override { return true; }
    void onStep3SetTargetGain(double) override {}
    bool onStep3SetOperate() override { return true; }
    void offStep1SetPowerOff() override {}
    double gainMin() const override { return m_gainMin; }
    double gainMax() const override { return m_gainMax; }
    bool gainSet(double gainDb) override;
    double gain0dB() const override { return m_gain0dB; }

private:
    UnitCallLog& m_log;
    unsigned const m_unit;
    std::atomic<double> m_gainMin{0.0};
    std::atomic<double> m_gainMax{0.0};
    std::atomic<double> m_gain0dB{0.0};
};

/// The unit's preamplifiers by slot (no main amplifiers); they live as
/// long as the collection.
class TestAmps : public IAmps
{
public:
    TestAmps(UnitCallLog& log, unsigned unit) : m_log(log), m_unit(unit) {}

    /// A preamplifier at `address`, replacing one there. Start-up only.
    TestAmpPre& addPre(hw::BusModule const& address);

    std::vector<IAmpPre const*> getPres() const override;
    std::vector<IAmpMain const*> getMains() const override { return {}; }
    std::vector<IAmpPre*> getPres() override;
    std::vector<IAmpMain*> getMains() override { return {}; }
    IAmpPre* getPre(hw::BusModule const& address) const override;
    IAmpMain* getMain(hw::BusModule const&) const override { return nullptr; }

private:
    UnitCallLog& m_log;
    unsigned const m_unit;
    std::map<hw::BusModule, std::unique_ptr<TestAmpPre>> m_pres;
};

} // namespace businesslogic::vtx::test

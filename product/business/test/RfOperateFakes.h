/*
 * Stands in for the hardware modules of a unit so that a test can read back which steps were
 * called, in what order and with which values. A module turns a step into one line of text and
 * passes it to the StepLog, which stores it and returns the scripted answer. StepModule supplies
 * the line's prefix, StepAmp adds the steps common to both amplifier kinds, and the concrete
 * classes add their own. The containers own their modules by address and share one log by
 * reference, so the log has to outlive them.
 */
#pragma once

// Step-recording modules of a new-generation unit for the tests of its RF
// on/off sequence: every step call goes into one shared log as
// "<kind> <slot> <step>", in call order, and answers what the log's script
// says for that line (true unless set). Timed checks record how far their
// deadline lay ahead of the product's clock when they were called.

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "kit/ManualTime.h"
#include "kit/TestModules.h"
#include "unit/hw/IPab.h"
#include "unit/hw/IPabs.h"
#include "unit/hw/acb/IAcb.h"
#include "unit/hw/amps/IAmpMain.h"
#include "unit/hw/amps/IAmpPre.h"
#include "unit/hw/amps/IAmps.h"
#include "unit/hw/pds/IPd.h"
#include "unit/hw/pds/IPds.h"

namespace businesslogic::vtx::test {

/// One test thread.
class StepLog
{
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    /// Records `line` and answers its script.
    bool call(std::string const& line)
    {
        // Stored before the answer is looked up, so a step that is scripted to fail appears in the
        // log as well.
        m_lines.push_back(line);
        // The whole line is the key, arguments included: a script for "pre 3.1
        // onStep3SetInitialGain -12" does not touch the same step called with 0.
        auto const found = m_answers.find(line);
        return found == m_answers.end() || found->second;
    }
    /// As call, with "+<ms>" for the deadline's distance from now.
    bool timed(std::string const& line, TimePoint const& deadline)
    {
        // Whole milliseconds, cut towards zero. A deadline 1600 ms ahead gives "+1600"; one that
        // passed 5 ms ago gives "+-5".
        auto const ahead = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - testClock().now());
        // The distance goes into a list of its own, while lines() and the script key keep the
        // plain line. A timed check is therefore scripted without its "+<ms>" part.
        m_deadlines.push_back(line + " +" + std::to_string(ahead.count()));
        return call(line);
    }
    // Stays in force for each later call with the same line until it is set again.
    void answer(std::string const& line, bool answer) { m_answers[line] = answer; }

    std::vector<std::string> const& lines() const { return m_lines; }
    std::vector<std::string> const& deadlines() const { return m_deadlines; }
    // Forgets what was recorded but keeps the scripted answers. A test that wants a step to
    // succeed again must set its answer to true or take a new log.
    void clear()
    {
        m_lines.clear();
        m_deadlines.clear();
    }

private:
    std::vector<std::string> m_lines;
    std::vector<std::string> m_deadlines;
    std::map<std::string, bool> m_answers;
};

// Bus 3, module 1 gives "3.1", the form in which tests name a slot in their expected lines and
// scripts.
inline std::string slotText(hw::BusModule const& address)
{
    return std::to_string(address.bus) + "." + std::to_string(address.module);
}

/// The module part: its slot; the supervision checks nothing.
template <typename I>
class StepModule : public TestModule<I>
{
public:
    // The prefix is put together once, with a space at its end: kind "pre" at bus 3, module 1
    // gives "pre 3.1 ", and the step name is simply appended.
    StepModule(StepLog& log, std::string kind, hw::BusModule address)
        : TestModule<I>(address), m_log(log), m_prefix(std::move(kind) + " " + slotText(address) + " ")
    {
    }

protected:
    // Can be const although it records, because m_log is a reference and the log itself is not
    // part of the module's state.
    bool call(std::string const& step) const { return m_log.call(m_prefix + step); }
    bool timed(std::string const& step, StepLog::TimePoint const& deadline) const
    {
        return m_log.timed(m_prefix + step, deadline);
    }
    // Joins the seven values with commas and no spaces, as in "1,2,3,4,5,6,7". The text is empty
    // only before the first value, so that one gets no comma in front.
    static std::string values(std::array<unsigned long long, 7> const& values)
    {
        std::string text;
        for (auto const value : values) {
            text += (text.empty() ? "" : ",") + std::to_string(value);
        }
        return text;
    }

    // Not owned; the same log is shared by the modules of a test, which is what gives their calls
    // one common order.
    StepLog& m_log;

private:
    std::string const m_prefix;
};

// Steps that pre and main amplifiers have in common. The base depends on I, so inherited helpers
// must be reached through this-> or the compiler would not look for them there.
template <typename I>
class StepAmp : public StepModule<I>
{
public:
    using StepModule<I>::StepModule;
    using typename I::BiasCurrents;
    using typename I::TimePoint;

    // Supervision checks pass without being recorded, so they cannot disturb the expected list of
    // steps.
    bool checkCurrents(bool, ILimitsCurrentGet const&) override { return true; }
    bool checkGpios() override { return true; }
    bool onStep2SetConstBiasCurrents(BiasCurrents const& currents) override
    {
        return this->call("onStep2SetConstBiasCurrents " + this->values(currents));
    }
    bool onStep2CheckVoltages(TimePoint const& deadline) override
    {
        return this->timed("onStep2CheckVoltages", deadline);
    }
    bool onStep2CheckBeforeVoltage(TimePoint const& deadline) override
    {
        return this->timed("onStep2CheckBeforeVoltage", deadline);
    }
    bool onStep2SetProtectionThresholds(BiasCurrents const& thresholds) override
    {
        return this->call("onStep2SetProtectionThresholds " + this->values(thresholds));
    }
};

// The void steps drop the answer of the log: scripting false for onStep3SetTargetGain, for
// example, changes nothing for the caller.
class StepAmpPre : public StepAmp<IAmpPreFg>
{
public:
    StepAmpPre(StepLog& log, hw::BusModule address) : StepAmp(log, "pre", address) {}

    tarvel::vop::vtx::enums::AmpType type() const override { return tarvel::vop::vtx::enums::AmpType::preAmpFG; }
    bool onStep3CheckInputLevel() override { return call("onStep3CheckInputLevel"); }
    bool onStep3SetInitialGain(double gainDb) override { return call("onStep3SetInitialGain " + dB(gainDb)); }
    void onStep3SetPower() override { call("onStep3SetPower"); }
    void onStep3SetTargetGain(double gainDb) override { call("onStep3SetTargetGain " + dB(gainDb)); }
    bool onStep3SetOperate() override { return call("onStep3SetOperate"); }
    void offStep1SetPowerOff() override { call("offStep1SetPowerOff"); }
    // Fixed limits that are not applied to the gains passed in above; a gain outside them is
    // recorded as it came.
    double gainMin() const override { return -15.0; }
    double gainMax() const override { return 30.0; }
    bool gainSet(double) override { return true; }
    double gain0dB() const override { return 0.0; }

private:
    // Drops the decimals: -12.0 becomes "-12" and 20.7 becomes "20". Two gains within the same
    // whole dB cannot be told apart in the log.
    static std::string dB(double gain) { return std::to_string(static_cast<int>(gain)); }
};

/// onStep2CheckAfterVoltageMin sets the all-minima-failed flag to the
/// script's answer negated, as a module that remembers its result.
class StepAmpMain : public StepAmp<IAmpMainFg>
{
public:
    StepAmpMain(StepLog& log, hw::BusModule address) : StepAmp(log, "main", address) {}

    tarvel::vop::vtx::enums::AmpType type() const override { return tarvel::vop::vtx::enums::AmpType::mainAmpFG; }
    bool onStep1SetRfControlGateVoltage() override { return call("onStep1SetRfControlGateVoltage"); }
    bool onStep2SetVoltage() override { return call("onStep2SetVoltage"); }
    void onStep2CheckAfterVoltageMin(TimePoint const& deadline) override
    {
        // An unscripted check answers true and clears the flag, so a repeated check replaces the
        // earlier result. Scripting false for this line is how a test makes all minima of the
        // module fail.
        m_allMinFailed = !timed("onStep2CheckAfterVoltageMin", deadline);
    }
    bool onStep2AllChecksAfterVoltageMinFailed() const override { return m_allMinFailed; }
    bool onStep2CheckAfterVoltageMax(TimePoint const& deadline) override
    {
        return timed("onStep2CheckAfterVoltageMax", deadline);
    }
    void onStep2CheckGateCurrents() override { call("onStep2CheckGateCurrents"); }
    bool onStep2SetBiasPercent(unsigned percent) override
    {
        return call("onStep2SetBiasPercent " + std::to_string(percent));
    }
    bool onStep2SetPower() override { return call("onStep2SetPower"); }
    bool offStep2SetOff() override { return call("offStep2SetOff"); }
    bool offStep2SetConstBiasCurrents0() override { return call("offStep2SetConstBiasCurrents0"); }
    bool offStep2SetVoltageOff() override { return call("offStep2SetVoltageOff"); }
    bool offStep2CheckVoltages(TimePoint const& deadline) override { return timed("offStep2CheckVoltages", deadline); }
    bool offStep3SetRfControlGateVoltageOff() override { return call("offStep3SetRfControlGateVoltageOff"); }
    std::set<unsigned int> biasCurrentCalibration() override { return {}; }

private:
    // False until the first minimum check, so a module that was not checked does not count as
    // failed.
    bool m_allMinFailed = false;
};

// The maps are sorted by address, and the lists handed out follow that order whatever the order of
// adding. Expected lines in the tests rely on this.
class StepAmps : public IAmps
{
public:
    explicit StepAmps(StepLog& log) : m_log(log) {}

    // Adding an address a second time keeps the first module and returns that one. The reference
    // stays valid while further modules are added, since each module lives in its own heap object.
    StepAmpPre& addPre(hw::BusModule address)
    {
        return *m_pres.emplace(address, std::make_unique<StepAmpPre>(m_log, address)).first->second;
    }
    StepAmpMain& addMain(hw::BusModule address)
    {
        return *m_mains.emplace(address, std::make_unique<StepAmpMain>(m_log, address)).first->second;
    }

    std::vector<IAmpPre const*> getPres() const override { return list<IAmpPre const*>(m_pres); }
    std::vector<IAmpMain const*> getMains() const override { return list<IAmpMain const*>(m_mains); }
    std::vector<IAmpPre*> getPres() override { return list<IAmpPre*>(m_pres); }
    std::vector<IAmpMain*> getMains() override { return list<IAmpMain*>(m_mains); }
    // Gives null for an address without a preamplifier, even if a main amplifier sits there, as
    // the two kinds are kept in separate maps.
    IAmpPre* getPre(hw::BusModule const& address) const override { return find(m_pres, address); }
    IAmpMain* getMain(hw::BusModule const& address) const override { return find(m_mains, address); }

private:
    // Builds a new vector at each call, so modules added later are missing from a list fetched
    // before. P is the interface pointer the caller wants; the module pointers convert to it when
    // pushed.
    template <typename P, typename M>
    static std::vector<P> list(M const& modules)
    {
        std::vector<P> out;
        for (auto const& [address, module] : modules) {
            out.push_back(module.get());
        }
        return out;
    }
    template <typename M>
    static auto find(M const& modules, hw::BusModule const& address) -> decltype(modules.begin()->second.get())
    {
        auto const found = modules.find(address);
        return found == modules.end() ? nullptr : found->second.get();
    }

    StepLog& m_log;
    std::map<hw::BusModule, std::unique_ptr<StepAmpPre>> m_pres;
    std::map<hw::BusModule, std::unique_ptr<StepAmpMain>> m_mains;
};

// Records its four relay and drain switch steps with the prefix "pab" and the slot, for example
// "pab 0.0 onStep1SetRelayOn".
class StepPab : public StepModule<IPab>
{
public:
    StepPab(StepLog& log, hw::BusModule address) : StepModule(log, "pab", address) {}

    bool onStep1SetRelayOn() override { return call("onStep1SetRelayOn"); }
    bool onStep2SetDrainSwOn() override { return call("onStep2SetDrainSwOn"); }
    bool offStep2SetDrainSwOff() override { return call("offStep2SetDrainSwOff"); }
    bool offStep3SetRelayOff() override { return call("offStep3SetRelayOff"); }
    std::string idStr() const override { return "pab_test" + this->addr().dotted(); }
};

class StepPabs : public IPabs
{
public:
    explicit StepPabs(StepLog& log) : m_log(log) {}

    // A second add for the same address has no effect; the first module stays.
    void add(hw::BusModule address) { m_pabs.emplace(address, std::make_unique<StepPab>(m_log, address)); }

    std::vector<IPab const*> get() const override
    {
        std::vector<IPab const*> out;
        for (auto const& [address, pab] : m_pabs) {
            out.push_back(pab.get());
        }
        return out;
    }
    std::vector<IPab*> get() override
    {
        std::vector<IPab*> out;
        for (auto const& [address, pab] : m_pabs) {
            out.push_back(pab.get());
        }
        return out;
    }
    IPab* get(hw::BusModule const& address) const override
    {
        auto const found = m_pabs.find(address);
        return found == m_pabs.end() ? nullptr : found->second.get();
    }

private:
    StepLog& m_log;
    std::map<hw::BusModule, std::unique_ptr<StepPab>> m_pabs;
};

/// onStep2 is recorded with the mode's number and the first value.
class StepPd : public StepModule<IPd>
{
public:
    StepPd(StepLog& log, hw::BusModule address) : StepModule(log, "pd", address) {}

    bool onStep2(OutputMode mode, PotiValues const& values) override
    {
        // Mode number 1 with a first value of 500 is recorded as "onStep2 1 500". The remaining
        // values are left out, so a difference in them does not show.
        return call("onStep2 " + std::to_string(static_cast<int>(mode)) + " " + std::to_string(values[0]));
    }
    // Recorded without mode and values, so one scripted answer applies to each output mode of that
    // module.
    bool changeOutputMode(OutputMode, PotiValues const&) override { return call("changeOutputMode"); }
    bool potiRfl(unsigned int) override { return true; }
    bool potiFwd(unsigned int) override { return true; }
    ProbesValue const& probes() const override { return m_probes; }
    PdType type() const override { return PdType::fg; }
    std::string idStr() const override { return "pd_fg" + addr().dotted(); }
    bool isFwdPoti0() const override { return true; }
    bool setPotiFwd(unsigned int) override { return true; }
    bool setPotiRfl(unsigned int) override { return true; }

private:
    ProbesValue m_probes;
};

class StepPds : public IPds
{
public:
    explicit StepPds(StepLog& log) : m_log(log) {}

    void add(hw::BusModule address) { m_pds.emplace(address, std::make_unique<StepPd>(m_log, address)); }

    // The lists stay empty even after add; the modules can be reached only through the lookup by
    // address.
    std::vector<IPd const*> get() const override { return {}; }
    std::vector<IPd*> get() override { return {}; }
    IPd* get(hw::BusModule const& address) const override
    {
        auto const found = m_pds.find(address);
        return found == m_pds.end() ? nullptr : found->second.get();
    }

private:
    StepLog& m_log;
    std::map<hw::BusModule, std::unique_ptr<StepPd>> m_pds;
};

/// The ACB's RF steps recorded as "acb <step>"; its views are not there.
class StepAcb : public StepModule<IAcb>
{
public:
    // The slot is fixed at 0.0 and becomes part of the prefix, so a script for this module reads
    // "acb 0.0 offStep1".
    explicit StepAcb(StepLog& log) : StepModule(log, "acb", {0, 0}) {}

    // Code under test that reaches for the inputs or outputs ends in an exception instead of
    // working on made-up values.
    IAcbIn& in() override { throw std::logic_error("no ACB inputs here"); }
    IAcbOut& out() override { throw std::logic_error("no ACB outputs here"); }
    void onStep1MuteModulePorts() override { call("onStep1MuteModulePorts"); }
    void onStep1SetPotis(std::vector<BusPotiValue> const& values) override
    {
        // Only the number of values is recorded: three of them give "onStep1SetPotis 3", whatever
        // they contain.
        call("onStep1SetPotis " + std::to_string(values.size()));
    }
    bool onStep2CheckVddNt(TimePoint const& deadline) override { return timed("onStep2CheckVddNt", deadline); }
    void onStep2MuteModulePorts() override { call("onStep2MuteModulePorts"); }
    bool onStep3SetPreAmpPorts(std::set<hw::BusModule> const& addresses) override
    {
        return call("onStep3SetPreAmpPorts " + std::to_string(addresses.size()));
    }
    void onStep3SetAux5() override { call("onStep3SetAux5"); }
    bool offStep1() override { return call("offStep1"); }
    void offStep2() override { call("offStep2"); }
    void offStep3() override { call("offStep3"); }
};

} // namespace businesslogic::vtx::test

/*
 * Drives the unit's preamplifiers and main amplifiers through the RF steps, as a rule by building
 * one task per module or configured address and returning what executeAll answers for the list.
 * Steps made of several lists join them with && or early returns, so a later list starts only
 * after the earlier one succeeded as a whole. The timed checks compute one deadline up front and
 * give it to all their tasks. The amplifiers are fetched from the collection when a step needs
 * them, and no progress is kept here between steps.
 */
#include "rfOperate/RfOperateAmps.h"

#include <algorithm>
#include <chrono>

#include "BusinessLog.h"
#include "businesslogic/vtx/Execute.h"
#include "businesslogic/vtx/MonotonicClock.h"
#include "helper/Helper.h"
#include "lgb/code/Codes.h"
#include "unit/hw/amps/AmpHelper.h"
#include "unit/hw/amps/IAmpMain.h"
#include "unit/hw/amps/IAmpPre.h"
#include "unit/hw/amps/IAmps.h"

namespace businesslogic::vtx {

namespace {

using namespace std::chrono_literals;

constexpr auto kCheckVoltagesTime = 1600ms;
constexpr auto kBeforeVoltageTime = 5s;
constexpr auto kAfterVoltageTime = 100ms;
constexpr auto kOffVoltageTime = 10s;

using Tasks = std::vector<std::function<bool()>>;

} // namespace

RfOperateAmps::RfOperateAmps(IAmps& amps, LgbIfInterlockFunctions const& functions)
    : m_amps(amps), m_logbook(functions)
{
}

RfOperateAmps::~RfOperateAmps() = default;

std::vector<IAmpPre*> RfOperateAmps::preAmps() const
{
    return m_amps.getPres();
}

std::vector<IAmpMain*> RfOperateAmps::mainAmps() const
{
    return m_amps.getMains();
}

bool RfOperateAmps::executeAmpsPre(char const* name, PreOperation const& operation) const
{
    Tasks tasks;
    for (IAmpPre* amp : preAmps()) {
        // The module pointer is copied because the loop variable changes; the operation is only
        // referenced, which holds because it outlives the executeAll call below.
        tasks.emplace_back([amp, &operation] { return operation(*amp); });
    }
    return executeAll(name, tasks);
}

bool RfOperateAmps::executeAmpsMain(char const* name, MainOperation const& operation) const
{
    Tasks tasks;
    for (IAmpMain* amp : mainAmps()) {
        tasks.emplace_back([amp, &operation] { return operation(*amp); });
    }
    return executeAll(name, tasks);
}

bool RfOperateAmps::onStep1()
{
    // The member function pointer converts to a MainOperation that is invoked on each amplifier.
    // That temporary lives until the call returns, so the tasks may refer to it.
    return executeAmpsMain("onStep1SetRfControlGateVoltage", &IAmpMain::onStep1SetRfControlGateVoltage);
}

bool RfOperateAmps::onStep2CheckVoltages()
{
    KX_BL_LOG(debug, "src/rfOperate/RfOperateAmps:onStep2CheckVoltages start 1600 ms");
    // One end time is shared by all tasks: time used up waiting for one module is not granted
    // again to the next, so the limit covers the whole list.
    TimePoint const deadline = monotonicNow() + kCheckVoltagesTime;
    Tasks tasks;
    for (IAmpPre* amp : preAmps()) {
        tasks.emplace_back([amp, deadline] { return amp->onStep2CheckVoltages(deadline); });
    }
    for (IAmpMain* amp : mainAmps()) {
        tasks.emplace_back([amp, deadline] { return amp->onStep2CheckVoltages(deadline); });
    }
    return executeAll("onStep2CheckVoltages", tasks);
}

bool RfOperateAmps::onStep2CheckBeforeVoltage()
{
    KX_BL_LOG(debug, "src/rfOperate/RfOperateAmps:onStep2CheckBeforeVoltage start 5 s");
    TimePoint const deadline = monotonicNow() + kBeforeVoltageTime;
    Tasks tasks;
    for (IAmpPre* amp : preAmps()) {
        tasks.emplace_back([amp, deadline] { return amp->onStep2CheckBeforeVoltage(deadline); });
    }
    for (IAmpMain* amp : mainAmps()) {
        tasks.emplace_back([amp, deadline] { return amp->onStep2CheckBeforeVoltage(deadline); });
    }
    return executeAll("onStep2CheckBeforeVoltage", tasks);
}

bool RfOperateAmps::onStep2CheckAfterVoltage()
{
    KX_BL_LOG(debug, "src/rfOperate/RfOperateAmps:onStep2CheckAfterVoltage start 100 ms");
    // The same 100 ms serve both passes: if the minima take 60 ms, 40 ms remain for the maxima.
    TimePoint const deadline = monotonicNow() + kAfterVoltageTime;
    std::vector<IAmpMain*> const mains = mainAmps();
    // Each module keeps whether all its minima failed; the answers here
    // would only say the same.
    for (IAmpMain* amp : mains) {
        amp->onStep2CheckAfterVoltageMin(deadline);
    }
    // Only when every main amplifier failed all its minima does the step end here. With three
    // amplifiers of which one reached a minimum, the maxima are still checked and decide the
    // answer. An empty list also satisfies all_of, so a unit without main amplifiers takes this
    // branch too.
    if (std::all_of(mains.begin(), mains.end(),
                    [](IAmpMain const* amp) { return amp->onStep2AllChecksAfterVoltageMinFailed(); })) {
        m_logbook.write(lgb::code::E312());
        KX_BL_LOG(error, "onStep2CheckAfterVoltage failed");
        return false;
    }
    Tasks tasks;
    for (IAmpMain* amp : mains) {
        tasks.emplace_back([amp, deadline] { return amp->onStep2CheckAfterVoltageMax(deadline); });
    }
    return executeAll("onStep2CheckAfterVoltage", tasks);
}

bool RfOperateAmps::onStep2SetVoltage()
{
    if (!onStep2CheckBeforeVoltage()) {
        return false;
    }
    if (!executeAmpsMain("onStep2SetVoltage", &IAmpMain::onStep2SetVoltage)) {
        return false;
    }
    if (!onStep2CheckAfterVoltage()) {
        return false;
    }
    // Runs only once the voltages have passed; the outcome of the gate current checks does not
    // enter the answer.
    for (IAmpMain* amp : mainAmps()) {
        amp->onStep2CheckGateCurrents();
    }
    return true;
}

bool RfOperateAmps::onStep2SetOpClass(OperatingClass operatingClass)
{
    unsigned const percent = AmpHelper::Percent(operatingClass);
    return executeAmpsMain("onStep2SetOpClass",
                           [percent](IAmpMain& amp) { return amp.onStep2SetBiasPercent(percent); });
}

bool RfOperateAmps::_executeByAddress(char const* name, AmpConfigurations const& configurations,
                                      std::function<bool(IAmpPre&, AmpValues const&)> const& onPre,
                                      std::function<bool(IAmpMain&, AmpValues const&)> const& onMain) const
{
    Tasks tasks;
    for (auto const& [address, values] : configurations) {
        // References are enough here: the entries belong to the caller's map and the two callbacks
        // to the caller, and both outlast the executeAll call.
        tasks.emplace_back([this, &address, &values, &onPre, &onMain] {
            // The preamplifier lookup goes first, so the main amplifiers are asked only for an
            // address without one. Modules of the unit that are missing in the map get no task.
            if (IAmpPre* pre = m_amps.getPre(address)) {
                return onPre(*pre, values);
            }
            if (IAmpMain* main = m_amps.getMain(address)) {
                return onMain(*main, values);
            }
            KX_BL_LOG(error, "operator() no amp " << address);
            return false;
        });
    }
    return executeAll(name, tasks);
}

bool RfOperateAmps::onStep2SetProtectionThresholds(AmpConfigurations const& configurations)
{
    return _executeByAddress(
        "onStep2SetProtectionThresholds", configurations,
        [](IAmpPre& amp, AmpValues const& values) { return amp.onStep2SetProtectionThresholds(values); },
        [](IAmpMain& amp, AmpValues const& values) { return amp.onStep2SetProtectionThresholds(values); });
}

bool RfOperateAmps::onStep2SetConstBiasCurrents(AmpConfigurations const& configurations)
{
    return _executeByAddress(
        "onStep2SetConstBiasCurrents", configurations,
        [](IAmpPre& amp, AmpValues const& values) { return amp.onStep2SetConstBiasCurrents(values); },
        [](IAmpMain& amp, AmpValues const& values) { return amp.onStep2SetConstBiasCurrents(values); });
}

bool RfOperateAmps::onStep2SetProtectionThresholds(OnStep2Par const& parameters)
{
    // If the bias percent fails on one main amplifier, no threshold is written.
    return onStep2SetOpClass(parameters.operatingClass) &&
           onStep2SetProtectionThresholds(parameters.ampConfigurations);
}

bool RfOperateAmps::onStep2SetPower(AmpConfigurations const& configurations)
{
    // The bias currents go to the configured addresses, preamplifiers included, but the power step
    // goes to every main amplifier, also one absent from the map.
    return onStep2SetConstBiasCurrents(configurations) &&
           executeAmpsMain("onStep2SetPower", &IAmpMain::onStep2SetPower);
}

bool RfOperateAmps::onStep3SetInitialGain(RfOnPreAmps const& configuration)
{
    Tasks tasks;
    for (IAmpPre* amp : preAmps()) {
        // The flag is tested first, so activePreAmp is neither converted nor compared when no
        // preamplifier is active, and all of them get 0.0. With gainMin 3.0 and the second of two
        // preamplifiers active, the tasks carry 0.0 and 3.0.
        bool const active =
            configuration.hasActivePreAmp && helper::toHw(configuration.activePreAmp) == amp->addr();
        double const gain = active ? configuration.gainMin : 0.0;
        tasks.emplace_back([amp, gain] { return amp->onStep3SetInitialGain(gain); });
    }
    return executeAll("onStep3SetInitialGain", tasks);
}

bool RfOperateAmps::onStep3InitialGain(RfOnPreAmps const& configuration)
{
    // The input levels must pass on all preamplifiers before the gain of any is changed.
    return executeAmpsPre("onStep3CheckInputLevel", &IAmpPre::onStep3CheckInputLevel) &&
           onStep3SetInitialGain(configuration);
}

void RfOperateAmps::onStep3SetTargetGain(RfOnPreAmps const& configuration)
{
    hw::BusModule const address = helper::toHw(configuration.activePreAmp);
    KX_BL_LOG(debug, "src/rfOperate/RfOperateAmps:onStep3SetTargetGain hasActivePreAmp: "
                         << configuration.hasActivePreAmp << " - activePreAmp: " << address
                         << " - bus: " << address.bus << " - module: " << address.module
                         << " - gainMin: " << configuration.gainMin << " - gain: " << configuration.gain);
    // Having no active preamplifier is an accepted configuration; the address above then serves
    // the log line only.
    if (!configuration.hasActivePreAmp) {
        return;
    }
    if (IAmpPre* amp = m_amps.getPre(address)) {
        amp->onStep3SetTargetGain(configuration.gain);
    } else {
        KX_BL_LOG(error, "onStep3SetTargetGain no amp " << address);
    }
}

bool RfOperateAmps::onStep3SetOperate(RfOnPreAmps const& configuration)
{
    // Power and target gain come before operate and give no answer, so the operate tasks alone
    // decide the result.
    for (IAmpPre* amp : preAmps()) {
        amp->onStep3SetPower();
    }
    onStep3SetTargetGain(configuration);
    return executeAmpsPre("onStep3SetOperate", &IAmpPre::onStep3SetOperate);
}

void RfOperateAmps::offStep1()
{
    for (IAmpPre* amp : preAmps()) {
        amp->offStep1SetPowerOff();
    }
}

bool RfOperateAmps::offStep2SetOff()
{
    // Each phase goes over all main amplifiers before the next begins, so Vdd is not switched off
    // on one until the bias currents of all have been set to 0.
    return executeAmpsMain("offStep2SetOff", &IAmpMain::offStep2SetOff) &&
           executeAmpsMain("offStep2SetConstBiasCurrents0", &IAmpMain::offStep2SetConstBiasCurrents0) &&
           executeAmpsMain("offStep2SetVoltageOff", &IAmpMain::offStep2SetVoltageOff);
}

bool RfOperateAmps::offStep2CheckVoltages()
{
    KX_BL_LOG(debug, "src/rfOperate/RfOperateAmps:offStep2CheckVoltages start 10 s");
    // The preamplifiers are left out, since the step that switches Vdd off addresses the main
    // amplifiers alone.
    TimePoint const deadline = monotonicNow() + kOffVoltageTime;
    Tasks tasks;
    for (IAmpMain* amp : mainAmps()) {
        tasks.emplace_back([amp, deadline] { return amp->offStep2CheckVoltages(deadline); });
    }
    return executeAll("offStep2CheckVoltages", tasks);
}

bool RfOperateAmps::offStep3()
{
    return executeAmpsMain("offStep3SetRfControlGateVoltageOff", &IAmpMain::offStep3SetRfControlGateVoltageOff);
}

} // namespace businesslogic::vtx

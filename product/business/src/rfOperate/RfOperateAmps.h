#pragma once

#include <chrono>
#include <functional>
#include <vector>

#include "helper/LgbIfInterlock.h"
#include "rfOperate/IRfOperateAmps.h"

namespace businesslogic::vtx {

class IAmpMain;
class IAmpPre;
class IAmps;

/// The amplifier steps over the unit's amplifier collection: each step is
/// one task per module, run through executeAll (every task runs, the
/// failures are counted and logged), with the time limits of the sequence
/// (1.6 s for the supply checks, 5 s before Vdd on, 100 ms after it, 10 s
/// after Vdd off; the modules wait 200 ms past each). A deadline is taken
/// when its sub-step starts. The modules write their own entries; this
/// class writes E312 when no main amplifier reached any minimum after Vdd
/// on.
///
/// Threads and exceptions as IRfOperateAmps. The collection and the
/// functions must outlive the object.
class RfOperateAmps : public IRfOperateAmps
{
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using PreOperation = std::function<bool(IAmpPre&)>;
    using MainOperation = std::function<bool(IAmpMain&)>;

    RfOperateAmps(IAmps& amps, LgbIfInterlockFunctions const& functions);
    ~RfOperateAmps() override;

    bool onStep1() override;
    bool onStep2CheckVoltages() override;
    bool onStep2SetVoltage() override;
    bool onStep2SetProtectionThresholds(OnStep2Par const& parameters) override;
    bool onStep2SetPower(AmpConfigurations const& configurations) override;
    bool onStep3InitialGain(RfOnPreAmps const& configuration) override;
    bool onStep3SetOperate(RfOnPreAmps const& configuration) override;
    void offStep1() override;
    bool offStep2SetOff() override;
    bool offStep2CheckVoltages() override;
    bool offStep3() override;

    /// The collection's lists, in slot order.
    std::vector<IAmpPre*> preAmps() const;
    std::vector<IAmpMain*> mainAmps() const;
    /// One task per preamplifier / main amplifier calling `operation`;
    /// executeAll under `name`.
    bool executeAmpsPre(char const* name, PreOperation const& operation) const;
    bool executeAmpsMain(char const* name, MainOperation const& operation) const;

    /// The parts of the steps.
    bool onStep2CheckBeforeVoltage();
    bool onStep2CheckAfterVoltage();
    bool onStep2SetOpClass(OperatingClass operatingClass);
    bool onStep2SetProtectionThresholds(AmpConfigurations const& configurations);
    bool onStep2SetConstBiasCurrents(AmpConfigurations const& configurations);
    bool onStep3SetInitialGain(RfOnPreAmps const& configuration);
    void onStep3SetTargetGain(RfOnPreAmps const& configuration);

private:
    /// One task per entry in key order: the preamplifier at the address,
    /// else the main amplifier; an address with neither fails its task.
    bool _executeByAddress(char const* name, AmpConfigurations const& configurations,
                           std::function<bool(IAmpPre&, AmpValues const&)> const& onPre,
                           std::function<bool(IAmpMain&, AmpValues const&)> const& onMain) const;

    IAmps& m_amps;
    LgbIfInterlock m_logbook;
};

} // namespace businesslogic::vtx

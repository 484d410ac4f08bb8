#pragma once

#include <array>
#include <map>

#include "TarvelVop/converter/vtx/enums/OperatingClass.h"
#include "TarvelVop/converter/vtx/structs/RfOnPreAmps.h"
#include "businesslogic/vtx/hw/BusModule.h"

namespace businesslogic::vtx {

/// The amplifier part of the new generation's RF on/off sequence: each step
/// runs one task per preamplifier or main amplifier of the unit, every task
/// even after a failed one, and answers whether all succeeded. The modules
/// write their own logbook entries.
///
/// Threads: the RF sequence's, one step at a time. The timed checks block
/// it until their values settle or their time limit passes (up to 5 s
/// before Vdd on, 10 s after Vdd off). Exceptions of a module pass to the
/// caller and leave the step at once.
class IRfOperateAmps
{
public:
    using OperatingClass = tarvel::vop::vtx::enums::OperatingClass;
    using RfOnPreAmps = tarvel::vop::vtx::structs::RfOnPreAmps;
    /// One amplifier's values in the order potiCurrDrain, potiCurrGate,
    /// potiVoltPreDrv, potiThrCntrl, dacThrPwrLim, dacVGPre, dacIDMaxOffset.
    using AmpValues = std::array<unsigned long long, 7>;
    /// The amplifiers' values by address, in key order.
    using AmpConfigurations = std::map<hw::BusModule, AmpValues>;

    /// What the protection-threshold and power steps of RF on are given.
    struct OnStep2Par
    {
        OperatingClass operatingClass{};
        AmpConfigurations ampConfigurations;

        friend bool operator==(OnStep2Par const&, OnStep2Par const&) = default;
    };

    virtual ~IRfOperateAmps() = default;

    /// The main amplifiers' gate voltage for RF control.
    virtual bool onStep1() = 0;
    /// Every amplifier's supply voltages, waiting up to 1.6 s.
    virtual bool onStep2CheckVoltages() = 0;
    /// The voltages before Vdd (up to 5 s), Vdd on, the voltages after it
    /// (100 ms), then the gate currents; stops at the first failure.
    virtual bool onStep2SetVoltage() = 0;
    /// The bias percent of the operating class, then the thresholds of
    /// every entry of the map.
    virtual bool onStep2SetProtectionThresholds(OnStep2Par const& parameters) = 0;
    /// The constant bias currents of every entry of `configurations`, then
    /// the main amplifiers to operate.
    virtual bool onStep2SetPower(AmpConfigurations const& configurations) = 0;
    /// The input levels, then each preamplifier's initial gain (the active
    /// one gets `gainMin`, the others 0 dB).
    virtual bool onStep3InitialGain(RfOnPreAmps const& configuration) = 0;
    /// The preamplifiers' power, the active one's target gain, then every
    /// preamplifier to operate.
    virtual bool onStep3SetOperate(RfOnPreAmps const& configuration) = 0;
    /// The preamplifiers' power off; failures are the modules' entries.
    virtual void offStep1() = 0;
    /// Off, constant bias currents 0, Vdd off; stops at the first failure.
    virtual bool offStep2SetOff() = 0;
    /// The main amplifiers' voltages after Vdd off, waiting up to 10 s.
    virtual bool offStep2CheckVoltages() = 0;
    /// The main amplifiers' gate voltage off.
    virtual bool offStep3() = 0;
};

} // namespace businesslogic::vtx

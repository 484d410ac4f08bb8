#pragma once

#include <array>
#include <functional>

#include "TarvelVop/converter/vtx/enums/OpStateAmpOut.h"
#include "TarvelVop/converter/vtx/structs/PreAmpRfInDet.h"
#include "TarvelVop/converter/vtx/structs/cde/MainAmpTemperature.h"
#include "TarvelVop/converter/vtx/structs/cde/MainAmpTransistors.h"
#include "TarvelVop/converter/vtx/structs/cde/PreAmpGpio.h"
#include "TarvelVop/converter/vtx/structs/cde/PreAmpTemperature.h"
#include "businesslogic/vtx/hw/BusModule.h"
#include "unit/hw/IAmpBase.h"
#include "unit/hw/amps/AmpHelper.h"

namespace businesslogic::vtx {

class IBusiness;
class IUnit;

/// An old-generation amplifier module as the business process connects it:
/// measured values arrive through the slots, every command to the board is
/// a settable function, and the limit checker registers listeners for the
/// values it supervises. Nothing here calls the hardware driver.
class IAmpOld : public IAmpBase
{
public:
    using PreAmpRfInDet = tarvel::vop::vtx::structs::PreAmpRfInDet;
    using PreAmpGpio = tarvel::vop::vtx::structs::cde::PreAmpGpio;
    using PreAmpTemperature = tarvel::vop::vtx::structs::cde::PreAmpTemperature;
    using MainAmpTemperature = tarvel::vop::vtx::structs::cde::MainAmpTemperature;
    using MainAmpTransistors = tarvel::vop::vtx::structs::cde::MainAmpTransistors;
    using OpStateAmpOut = tarvel::vop::vtx::enums::OpStateAmpOut;

    /// The bias currents of the eight power transistors, mA.
    using BiasCurrents = std::array<unsigned long long, 8>;
    using BiasCurrentFunction = std::function<bool(BiasCurrents const&)>;
    using SwitchFunction = std::function<bool(bool)>;
    using NumberFunction = std::function<bool(unsigned long long)>;
    using CalStoreFunction = std::function<bool()>;

    using CurrDrainListener = std::function<void(hw::BusModule const&, amp::Currents, int)>;
    using CurrGateListener = std::function<void(hw::BusModule const&, amp::Currents, double)>;
    using TempPreListener = std::function<void(hw::BusModule const&, PreAmpTemperature const&)>;
    using TempMainListener = std::function<void(hw::BusModule const&, MainAmpTemperature const&)>;
    using TransListener = std::function<void(hw::BusModule const&, MainAmpTransistors const&)>;

    ~IAmpOld() override = default;

    /// Bias maxima of the unit's type, and the power-input threshold of a
    /// preamplifier.
    virtual void Init(IUnit const& unit) = 0;

    virtual void SlotRfIn(PreAmpRfInDet const& value) = 0;
    virtual void SlotGpio(PreAmpGpio const& value) = 0;
    virtual void SlotCurrDrain(amp::Currents channel, int milliAmpere) = 0;
    virtual void SlotCurrGate(amp::Currents channel, double milliAmpere) = 0;
    virtual void SlotPreTemp(PreAmpTemperature const& value) = 0;
    virtual void SlotMainTemp(MainAmpTemperature const& value) = 0;
    virtual void SlotTrans(MainAmpTransistors const& value) = 0;

    // Voltages in volts.
    virtual void SlotP3V6(double volts) = 0;
    virtual void SlotP5V25(double volts) = 0;
    virtual void SlotP6VInt(double volts) = 0;
    virtual void SlotP6VIntSwitched(double volts) = 0;
    virtual void SlotM5V(double volts) = 0;
    virtual void SlotVdDrv(double volts) = 0;
    virtual void SlotVdPreDrv(double volts) = 0;
    virtual void SlotVdd0(double volts) = 0;
    virtual void SlotVdd1(double volts) = 0;
    virtual void SlotVdd(double volts) = 0;

    /// The operating-state and initial-gain commands; their owner sets
    /// func_. The references live as long as the object.
    virtual CallbackFunc<OpStateAmpOut>& OpState() = 0;
    virtual CallbackFunc<double>& GainInit() = 0;

    // The commands to the board, each replacing the one before.
    virtual void SetFuncBiasCurrent(BiasCurrentFunction function) = 0;
    virtual void SetFuncEnableSplitter(SwitchFunction function) = 0;
    virtual void SetFuncPkReset(SwitchFunction function) = 0;
    virtual void SetFuncRfOff(SwitchFunction function) = 0;
    virtual void SetFuncVdd0Off(SwitchFunction function) = 0;
    virtual void SetFuncVdd1Off(SwitchFunction function) = 0;
    virtual void SetFuncOnOffM6V(SwitchFunction function) = 0;
    virtual void SetFuncOnOffP6V(SwitchFunction function) = 0;
    virtual void SetFuncAttCtrl(NumberFunction function) = 0;
    virtual void SetFuncThrPwrIn(NumberFunction function) = 0;
    virtual void SetFuncThrPwrLim(NumberFunction function) = 0;
    virtual void SetFuncPotiThrCntrl(NumberFunction function) = 0;
    virtual void SetFuncPotiCurrDrain(NumberFunction function) = 0;
    virtual void SetFuncPotiCurrGate(NumberFunction function) = 0;
    virtual void SetFuncPotiVoltPreDrv(NumberFunction function) = 0;
    virtual void SetFuncPotiEepCurrDrain(NumberFunction function) = 0;
    virtual void SetFuncPotiEepThrCntrl(NumberFunction function) = 0;
    virtual void SetFuncPotiEepVoltPreDrv(NumberFunction function) = 0;
    virtual void SetFuncCalDetBias(NumberFunction function) = 0;
    virtual void SetFuncCalStore(CalStoreFunction function) = 0;

    // The listeners of the supervised values, each replacing the one before.
    virtual void FuncCurrDrain(CurrDrainListener function) = 0;
    virtual void FuncCurrGate(CurrGateListener function) = 0;
    virtual void FuncTempPre(TempPreListener function) = 0;
    virtual void FuncTempMain(TempMainListener function) = 0;
    virtual void FuncTrans(TransListener function) = 0;

    /// The eight bias currents at `percent` of their maxima.
    virtual bool SetBiasPercent(unsigned int percent) = 0;

    virtual bool Vdd0Off(bool off) = 0;
    virtual bool Vdd1Off(bool off) = 0;
    virtual bool OnOffM6V(bool on) = 0;
    virtual bool OnOffP6V(bool on) = 0;

    virtual bool AttCtrl(unsigned long long value) = 0;
    virtual bool ThrPwrLim(unsigned long long value) = 0;
    virtual bool PotiThrCntrl(unsigned long long value) = 0;
    virtual bool PotiCurrDrain(unsigned long long value) = 0;
    virtual bool PotiCurrGate(unsigned long long value) = 0;
    virtual bool PotiVoltPreDrv(unsigned long long value) = 0;
    virtual bool PotiEepCurrDrain(unsigned long long value) = 0;
    virtual bool PotiEepThrCntrl(unsigned long long value) = 0;
    virtual bool PotiEepVoltPreDrv(unsigned long long value) = 0;

    /// The bias maximum of one channel, mA.
    virtual bool SetBiasMax(unsigned int index, unsigned int milliAmpere) = 0;

    /// The detector bias calibration of a preamplifier; blocks the caller
    /// for its waits (600 ms each through the business object's Sleep).
    virtual bool PreAmpDetBiasCal(IBusiness const& business) = 0;

    virtual bool Is(amp::Role role) const = 0;
};

} // namespace businesslogic::vtx

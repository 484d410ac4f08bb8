#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "helper/Out.h"
#include "unit/hw/AmpBase.h"
#include "unit/hw/old/IAmpOld.h"

namespace businesslogic::vtx {

/// The business view of one old-generation amplifier module (a CDE pre- or
/// main amplifier, or an AB amplifier). It never calls the hardware driver:
/// the business process feeds the slots and binds the commands. Every
/// command is logged with the module's identifier (IdStr()) and answers
/// false, logged, when its function is missing or fails. The checks return
/// a text that is empty when the value passes.
///
/// Threads: slots run on the threads that deliver the values, checks and
/// commands on their callers' threads. The stored values, the bound
/// commands and the listeners sit behind one mutex; readers copy what they
/// need, and commands and listeners are called on a copy outside the lock
/// (a listener may call back into the module). The three callback holders
/// (OpState, GainInit, GainSet) are set by their owner during start-up or
/// reset, as every CallbackFunc. Not copyable: the holders' wrappers refer
/// to this object.
class AmpOld : public IAmpOld
{
public:
    using AmpType = tarvel::vop::vtx::enums::AmpType;

    /// The module at `address` of the own unit (unit index 0).
    AmpOld(hw::BusModule const& address, AmpType type);
    ~AmpOld() override;

    AmpOld(AmpOld const&) = delete;
    AmpOld& operator=(AmpOld const&) = delete;

    // IAmpBase, forwarded to the contained AmpBase.
    UnitBusModule const& Index() const override;
    AmpType Type() const override;
    /// Disconnects every command (gain, operating state, initial gain and
    /// the twenty output functions); listeners, stored values and bias
    /// maxima stay.
    void Reset() override;
    void SlotRfAttFor0dBGain(unsigned int attenuation) override;
    void AddFuncRfAttFor0dBGain(RfAttFunction function) override;
    CallbackFunc<double>& GainSet() override;
    unsigned int RfAttFor0dBGain() const override;

    /// InitBiasMax, then for a pre or prePre amplifier the power-input
    /// threshold of 15 dBm (its result is not used). Throws as
    /// NumberBiasCurrents for types above mainAmpAB.
    void Init(IUnit const& unit) override;

    void SlotRfIn(PreAmpRfInDet const& value) override;
    void SlotGpio(PreAmpGpio const& value) override;
    /// Only hands the value to the listener.
    void SlotCurrDrain(amp::Currents channel, int milliAmpere) override;
    /// Stores the value under its channel, then hands it to the listener.
    void SlotCurrGate(amp::Currents channel, double milliAmpere) override;
    /// Hands the value to the listener; without one it is kept and handed
    /// to the next listener installed.
    void SlotPreTemp(PreAmpTemperature const& value) override;
    void SlotMainTemp(MainAmpTemperature const& value) override;
    void SlotTrans(MainAmpTransistors const& value) override;

    void SlotP3V6(double volts) override;
    void SlotP5V25(double volts) override;
    void SlotP6VInt(double volts) override;
    void SlotP6VIntSwitched(double volts) override;
    void SlotM5V(double volts) override;
    void SlotVdDrv(double volts) override;
    void SlotVdPreDrv(double volts) override;
    void SlotVdd0(double volts) override;
    void SlotVdd1(double volts) override;
    void SlotVdd(double volts) override;

    /// Runs through Output named "<IdStr()>:opState", the state as
    /// "2(operate)".
    CallbackFunc<OpStateAmpOut>& OpState() override;
    /// Runs through Output named "<IdStr()>:initGain", the gain in dB with
    /// two decimals.
    CallbackFunc<double>& GainInit() override;

    void SetFuncBiasCurrent(BiasCurrentFunction function) override;
    void SetFuncEnableSplitter(SwitchFunction function) override;
    void SetFuncPkReset(SwitchFunction function) override;
    void SetFuncRfOff(SwitchFunction function) override;
    void SetFuncVdd0Off(SwitchFunction function) override;
    void SetFuncVdd1Off(SwitchFunction function) override;
    void SetFuncOnOffM6V(SwitchFunction function) override;
    void SetFuncOnOffP6V(SwitchFunction function) override;
    void SetFuncAttCtrl(NumberFunction function) override;
    void SetFuncThrPwrIn(NumberFunction function) override;
    void SetFuncThrPwrLim(NumberFunction function) override;
    void SetFuncPotiThrCntrl(NumberFunction function) override;
    void SetFuncPotiCurrDrain(NumberFunction function) override;
    void SetFuncPotiCurrGate(NumberFunction function) override;
    void SetFuncPotiVoltPreDrv(NumberFunction function) override;
    void SetFuncPotiEepCurrDrain(NumberFunction function) override;
    void SetFuncPotiEepThrCntrl(NumberFunction function) override;
    void SetFuncPotiEepVoltPreDrv(NumberFunction function) override;
    void SetFuncCalDetBias(NumberFunction function) override;
    void SetFuncCalStore(CalStoreFunction function) override;

    void FuncCurrDrain(CurrDrainListener function) override;
    void FuncCurrGate(CurrGateListener function) override;
    /// Installs the listener and hands it the kept preamplifier
    /// temperature at once, when one arrived without a listener.
    void FuncTempPre(TempPreListener function) override;
    void FuncTempMain(TempMainListener function) override;
    void FuncTrans(TransListener function) override;

    /// Only with eight bias maxima (a mainAmpCDE after Init): sends
    /// maximum × percent / 100 (remainder dropped) for each channel.
    bool SetBiasPercent(unsigned int percent) override;

    // Switching commands: "true(on)"/"false(off)" in the line, except the
    // supplies, which show "true"/"false".
    bool Vdd0Off(bool off) override;
    bool Vdd1Off(bool off) override;
    bool OnOffM6V(bool on) override;
    bool OnOffP6V(bool on) override;

    // Potentiometers and thresholds, the value in decimal in the line.
    bool AttCtrl(unsigned long long value) override;
    bool ThrPwrLim(unsigned long long value) override;
    bool PotiThrCntrl(unsigned long long value) override;
    bool PotiCurrDrain(unsigned long long value) override;
    bool PotiCurrGate(unsigned long long value) override;
    bool PotiVoltPreDrv(unsigned long long value) override;
    bool PotiEepCurrDrain(unsigned long long value) override;
    bool PotiEepThrCntrl(unsigned long long value) override;
    bool PotiEepVoltPreDrv(unsigned long long value) override;

    /// False for an index beyond the bias maxima (logged by checkIndex).
    bool SetBiasMax(unsigned int index, unsigned int milliAmpere) override;

    /// PkReset(true), DetBiasCalProcedure, then always PkReset(false).
    bool PreAmpDetBiasCal(IBusiness const& business) override;

    bool Is(amp::Role role) const override;

    // Identity.
    /// amp.0.<bus>.<module>"<type>".
    std::string IdStr() const;
    amp::Role GetRole() const;
    bool IsTypePrePre() const;
    /// preAmpCDE, preAmpAB or preAmpFG; not preAmpF, though its role is pre.
    bool IsTypePre() const;
    bool IsTypeMain() const;

    /// A mainAmpAB needs a unit of the AB family; false, logged, if not.
    bool CheckType(IUnit const& unit) const;
    /// Channels with a bias current: mainAmpCDE 8, preAmpAB 1, mainAmpAB 2,
    /// the other types up to mainAmpAB 0. Throws std::out_of_range for the
    /// types above mainAmpAB (the F, FG and BC boards get no AmpOld).
    unsigned int NumberBiasCurrents() const;
    /// The bias maxima of the unit's type (unchanged when CheckType fails).
    void InitBiasMax(IUnit const& unit);
    /// The stored bias maxima, mA; empty before Init.
    std::vector<unsigned int> BiasMax() const;

    bool EnableSplitter(bool on) const;
    bool RfOff(bool off) const;
    bool PkReset(bool reset) const;
    bool CalDetBias(unsigned long long bias) const;
    bool CalStore() const;

    // Checks.
    std::string CheckOverDrive() const;
    std::string CheckM5VOff() const;
    std::string CheckRfInAvgError() const;
    std::string CheckRfInAvgWarning() const;
    std::string CheckRfInPeakError() const;
    std::string CheckRfInPeakWarning() const;
    /// The average detector's dBm against `maxDbm`.
    std::string CheckRfInAvg(double maxDbm) const;
    std::string CheckRfInPeak(double maxDbm) const;
    std::string CheckP6VIntSwitchedOff() const;
    std::string CheckVdDrvMax() const;
    std::string CheckVdPreDrvMax() const;
    std::string CheckVddDrainSwOnMax() const;
    std::string CheckP3V6() const;
    std::string CheckP5V25() const;
    std::string CheckP6VInt() const;
    std::string CheckP6VIntSwitched() const;
    std::string CheckVdd0Off() const;
    std::string CheckVdd1Off() const;
    /// Drain 0 within 0.5 V of the stored drain supply.
    std::string CheckVdd0ForVdd() const;
    std::string CheckVdd1ForVdd() const;
    std::string CheckVddOff() const;
    std::string CheckVddRelayOn() const;
    /// The -5 V supply within the limits of the module's type; a type
    /// without limits has 0 ... 0.
    std::string CheckM5V() const;
    /// The first gate current outside -2 ... 1 mA, in channel order.
    std::string CheckCurrGate() const;
    /// The check of one supply by channel; another number gives
    /// "<IdStr()> <n>(unknown voltage)".
    std::string Check(amp::Voltages channel) const;
    std::string CheckVdDrvMin() const;
    std::string CheckVdPreDrvMin() const;
    std::string CheckVdd0OnMin() const;
    std::string CheckVdd1OnMin() const;
    std::string CheckVddDrainSwOnMin() const;
    std::string CheckVdd0OnMax() const;
    std::string CheckVdd1OnMax() const;

    /// "<IdStr()> <name>=<value> is < min(<min>)" when value < min.
    std::string CheckMin(double value, double min, std::string const& name, Formatter<double> const& formatter) const;
    /// "<IdStr()> <name>=<value> is > max(<max>)" when value > max.
    std::string CheckMax(double value, double max, std::string const& name, Formatter<double> const& formatter) const;
    std::string CheckMax(double value, double max, std::string const& name, Formatter<double> const& valueFormatter,
                         Formatter<double> const& maxFormatter) const;
    /// checkRangeStr named "<IdStr()> <name>", both limits inside.
    std::string CheckRange(double value, double min, double max, std::string const& name,
                           Formatter<double> const& formatter) const;

    /// Searches the detector bias at which the peak detector leaves its
    /// resting level, stores it on the board; 600 ms waits through the
    /// business object's Sleep.
    bool DetBiasCalProcedure(IBusiness const& business) const;

    /// "15.00dBm".
    static std::string RfIn_dBmStr(double dBm);
    /// "0.52V".
    static std::string RfInVoltStr(double volts);
    /// RfInVoltStr of the peak detector's volts.
    std::string RfInPkVoltStr() const;

private:
    struct Values;
    struct Functions;

    template <typename F>
    auto readValues(F&& reader) const;
    template <typename Member>
    Member function(Member Functions::*member) const;
    template <typename Member>
    void setFunction(Member Functions::*member, Member function);
    double stored(double Values::*member) const;
    void store(double Values::*member, double volts);

    bool switchCommand(char const* name, SwitchFunction Functions::*member, bool value) const;
    bool supplyCommand(char const* name, SwitchFunction Functions::*member, bool value) const;
    bool numberCommand(char const* name, NumberFunction Functions::*member, unsigned long long value) const;
    /// CheckMin/CheckMax of a stored voltage after a debug line with it.
    std::string loggedMin(char const* check, double Values::*member, double min, char const* name) const;
    std::string loggedMax(char const* check, double Values::*member, double max, char const* name) const;
    double peakVolts() const;

    AmpBase m_base;
    CallbackFunc<OpStateAmpOut> m_opState;
    CallbackFunc<double> m_gainInit;

    // Guards m_values and m_functions: slots, setters, checks and commands
    // run on different threads.
    mutable std::mutex m_mutex;
    std::unique_ptr<Values> m_values;
    std::unique_ptr<Functions> m_functions;
};

} // namespace businesslogic::vtx

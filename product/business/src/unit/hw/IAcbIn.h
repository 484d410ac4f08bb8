#pragma once

#include <optional>

namespace businesslogic::vtx {

/// The unit's business view of the inputs of the amplifier control board
/// (ACB): the business process's ACB adapter delivers the board's values
/// through the slots; the unit, the RF sequences, the fans and the limit
/// check read the states.
///
/// Not the driver's hw::IAcbIn, which has the same class name.
///
/// Threads: the slots react by calling the system master, whose RF
/// switching blocks for a whole RF sequence: call them on the adapter's or
/// a worker thread, never on the driver's receive thread. The readers are
/// lock-free and may be called from any thread; the checks come from the
/// unit's periodic check, one after the other.
class IAcbIn
{
public:
    /// The board's supply voltages under test.
    enum class Voltages : unsigned
    {
        p5v = 0,
        p5vFpga = 1,
        p3v5 = 2,
        p12vSwitched = 3,
        p6v = 4,
        p1v8Pl = 5,
        m6v = 6,
    };

    virtual ~IAcbIn() = default;

    /// Connects the unit's interlock-open value.
    virtual void init() = 0;
    virtual void SlotTachoFan0(bool running) = 0;
    virtual void SlotTachoFan1(bool running) = 0;
    virtual void SlotExcRegErrorStateActiv(bool active) = 0;
    virtual void SlotExcRegRfInhibitMod(bool active) = 0;
    /// A rising edge toggles the system's RF.
    virtual void SlotOperateStandbyCont(bool closed) = 0;
    virtual void SlotMuteEnableCont(bool enabled) = 0;
    /// Interlock 1 (input 0) and 2 (input 1): true closed, false open, empty
    /// unknown.
    virtual void SlotInterlockGr0Cntr(std::optional<bool> closed) = 0;
    virtual void SlotInterlockGr1Cntr(std::optional<bool> closed) = 0;
    /// The board's internal temperature, degrees Celsius.
    virtual void SlotTempInt(double celsius) = 0;
    /// The drain supplies of the two power supplies, volts.
    virtual void SlotVddPs0(double volts) = 0;
    virtual void SlotVddPs1(double volts) = 0;
    virtual void SlotVoltage(Voltages voltage, double volts) = 0;
    virtual bool TachoFan0() const = 0;
    virtual bool TachoFan1() const = 0;
    virtual bool IsExcRegRfInhibitMod() const = 0;
    virtual bool MuteEnableCont() const = 0;
    /// Both interlock inputs have reported.
    virtual bool InterlocksInitialized() const = 0;
    /// Either interlock is open; an input that never reported counts as open.
    virtual bool InterlockOpen() const = 0;
    virtual bool Interlock1Open() const = 0;
    virtual bool Interlock2Open() const = 0;
    /// Drops a pending automatic RF restart.
    virtual void ResetRfOnForInterlock() = 0;
    virtual bool ExcRegErrorStateActiv() const = 0;
    virtual double VddPs0() const = 0;
    virtual double VddPs1() const = 0;
    /// CheckTempInt, then CheckVolts.
    virtual void CheckMeasured() = 0;
    virtual void CheckTempInt() = 0;
    virtual void CheckVolts() = 0;
};

} // namespace businesslogic::vtx

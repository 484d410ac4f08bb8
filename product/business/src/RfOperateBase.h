#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "TarvelVop/converter/vtx/enums/StateRfOperate.h"
#include "TarvelVop/converter/vtx/structs/BusPotiValue.h"
#include "businesslogic/vtx/hw/BusModule.h"
#include "lgb/code/Code.h"

namespace businesslogic::vtx {

class AmpOld;
class IAcbOut;
class IBusiness;
class IUnit;
class PabOld;

/// The RF on/off steps of a unit of the old hardware generation: the PAB
/// relays and drain switches, the ±6 V supplies and the Vdd switches of the
/// main amplifiers, and the time-limited tests of the voltages that follow.
/// A failed test or switch becomes a logbook entry of the unit (none while
/// its interlock is open) and, under the error policy, the unit's error.
///
/// The owner fills pabs_ and amps_ before step 1 and drives the steps in
/// order: on, OnStep1RfVoltagesOnAndRelayOn then
/// OnStep2CheckVoltagesAndDrainOn; off, OffStep2VddOffAndDrainOff (within
/// the main amplifiers' off step) then OffStep3RelayOffAndRfVoltagesOff.
/// Deadlines are taken on the product's monotonic clock when each test
/// starts; every pause goes through the business object's Sleep.
///
/// Threads: the steps run on the caller's thread and block it for their
/// pauses; one sequence at a time (nothing here guards against two). The
/// operations are const: they change the hardware, not this object.
/// CheckPabVdd throws tarvel::system::OutOfRange for a unit family without
/// a PAB supply range; nothing here catches it.
class RfOperateBase
{
public:
    using BusPotiValue = tarvel::vop::vtx::structs::BusPotiValue;
    using StateRfOperate = tarvel::vop::vtx::enums::StateRfOperate;
    using TimePoint = std::chrono::steady_clock::time_point;
    /// A switching task: true on success.
    using Task = std::function<bool()>;
    /// A task with the logbook parameter text of its failure.
    using TaskWithText = std::pair<Task, std::string>;
    /// A check of an amplifier: "" when it passed, else what failed.
    using AmpCheck = std::string (AmpOld::*)() const;
    /// Writes a code to the caller's logbook.
    using LogbookFunction = std::function<void(lgb::code::Code const&)>;
    using AmpFunction = std::function<void(AmpOld&, bool)>;

    /// The pause between two attempts of a voltage test.
    static constexpr std::chrono::milliseconds TIMEOUT_SLICE{20};

    /// `unit` must outlive this object.
    explicit RfOperateBase(IUnit& unit);
    virtual ~RfOperateBase();

    RfOperateBase(RfOperateBase const&) = delete;
    RfOperateBase& operator=(RfOperateBase const&) = delete;

    /// Whether a failed step stops the sequence and sets the unit's error:
    /// always here.
    virtual bool FollowError() const;

    // The steps.
    /// The main amplifiers' -6 V, then +6 V, then the PAB supply
    /// potentiometers and every PAB relay on; the relays' result.
    bool OnStep1RfVoltagesOnAndRelayOn(std::vector<BusPotiValue> const& values) const;
    /// The supply voltages checked, then the drains on and checked.
    bool OnStep2CheckVoltagesAndDrainOn() const;
    /// Vdd off, the PAB drain switches off, 2 s, then Vdd checked off.
    bool OffStep2VddOffAndDrainOff() const;
    /// The PAB relays off (but PAB 0's), +6 V off, 100 ms, then -6 V off
    /// where +6 V went; the relays' result.
    bool OffStep3RelayOffAndRfVoltagesOff() const;

    /// Whether a bias-current calibration may start in `state`: only when
    /// off; W104 in self test, W103 on or in a transition, through
    /// `logbook` unless it is empty.
    static bool CheckStateForBiasCurrCal(StateRfOperate state, LogbookFunction const& logbook);

    // The error policy.
    /// `ok`, or true when errors are not followed.
    bool EvalError(bool ok) const;
    /// The unit's error, when errors are followed and the interlock is
    /// closed.
    void ErrorHandling() const;
    void ErrorHandling(lgb::code::Code const& code) const;
    /// The entry (`text` its parameter text), then ErrorHandling().
    void ErrorHandling(lgb::code::Code const& code, std::string const& text) const;
    void ErrorHandling(lgb::code::Code const& code, hw::BusModule const& address) const;
    void ErrorHandling(lgb::code::Code const& code, hw::BusModule const& address, std::string const& text) const;
    /// Runs every task, also after a failure; ErrorHandling() for each
    /// failure; EvalError of all having succeeded.
    bool ExecuteAndHandleErrors(std::vector<Task> const& tasks) const;
    /// The same with ErrorHandling(code, text of the failed task).
    bool ExecuteAndHandleErrors(std::vector<TaskWithText> const& tasks, lgb::code::Code const& code) const;

    // The logbook: entries only while the interlock is closed.
    bool InterlockClosed() const;
    void AddLogbookEntry(lgb::code::Code const& code, std::string const& parameters) const;
    /// The parameters {"value": <value in decimal>}.
    void AddLogbookEntry(lgb::code::Code const& code, unsigned value) const;
    /// The parameters {"value": ..., "service": `service`}.
    void AddLogbookEntry(lgb::code::Code const& code, unsigned value, std::string const& service) const;

    // Access.
    IBusiness& Ifs() const;
    IAcbOut& GetAcbOut() const;
    /// The pre and the main amplifiers of amps_, in its order.
    std::vector<AmpOld*> GetAmpsPre() const;
    std::vector<AmpOld*> GetAmpsMain() const;

    // The main amplifiers' supplies.
    /// `function`(amplifier, `on`) on every main amplifier; results ignored.
    void ExecuteAmpsMain(AmpFunction const& function, bool on) const;
    void SetAmpsMainOnOffM6V(bool on) const;
    void SetAmpsMainOnOffP6V(bool on) const;
    /// -6 V on, 20 ms, +6 V on.
    void SetAmpsMainOnVoltages() const;
    /// Vdd0 of every main amplifier (E212), then Vdd1 (E213).
    bool SetAmpsVddOff(bool off) const;

    // The PABs.
    /// The ACB's supply potentiometers of buses 0 and 1; other buses and
    /// the results are ignored.
    void SetPabPotis(std::vector<BusPotiValue> const& values) const;
    /// E82 with the PAB's number when the switch fails.
    bool SetPabDrain(PabOld& pab, bool on) const;
    bool SetPabRelay(PabOld& pab, bool on) const;
    bool SetPabsDrain(bool on) const;
    /// Off leaves PAB 0's relay alone.
    bool SetPabsRelay(bool on) const;
    bool PabsRelayOn(std::vector<BusPotiValue> const& values) const;

    // The tests.
    /// Tries `check` every TIMEOUT_SLICE until it passes or `deadline` has
    /// come; at least once. The last text.
    std::string CheckAmp(AmpOld const& amp, AmpCheck check, TimePoint deadline) const;
    /// The same; a failure is an entry of `code` and false.
    bool CheckAmp(AmpOld const& amp, AmpCheck check, TimePoint deadline, lgb::code::Code const& code) const;
    /// Every amplifier tested; each failure ErrorHandling(code, ...).
    bool CheckAmpsError(std::vector<AmpOld*> const& amps, AmpCheck check, TimePoint deadline,
                        lgb::code::Code const& code) const;
    /// Every amplifier tested; each failure an entry of `code` only.
    void CheckAmpsWarning(std::vector<AmpOld*> const& amps, AmpCheck check, lgb::code::Code const& code,
                          TimePoint deadline) const;
    bool CheckAmpsForDrainSwOn() const;
    bool CheckAmpsForDrainSwOff() const;
    /// The five lower limits of every main amplifier: warnings, and false
    /// (with the last test's error code) only when every test failed.
    bool CheckAmpsVddMin(TimePoint deadline) const;
    bool CheckAmpsVddOn() const;
    void CheckAndSetAmpsForP6VOff() const;
    /// PAB `index`'s supply within the range of the unit's family: "" or
    /// why not. Throws tarvel::system::OutOfRange for a family without one.
    std::string CheckPabVdd(unsigned index) const;
    /// Tried until `deadline`; E73 when it never passed.
    bool CheckPabVdd(TimePoint deadline, unsigned index) const;
    bool CheckPabsVdd(TimePoint deadline) const;
    bool onStep2CheckVoltages() const;
    bool OnStep2DrainOn() const;

    /// The PABs by number (null entries allowed), as the owner found them.
    std::map<unsigned, PabOld*> pabs_;
    /// The unit's amplifier modules (null entries allowed), in the owner's
    /// order.
    std::vector<AmpOld*> amps_;

protected:
    IUnit& m_unit;
};

} // namespace businesslogic::vtx

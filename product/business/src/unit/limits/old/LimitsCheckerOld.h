#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "TarvelVop/converter/vtx/enums/AmpType.h"
#include "TarvelVop/converter/vtx/structs/cde/MainAmpTemperature.h"
#include "TarvelVop/converter/vtx/structs/cde/MainAmpTransistors.h"
#include "TarvelVop/converter/vtx/structs/cde/PreAmpTemperature.h"
#include "businesslogic/vtx/MinuteLimiter.h"
#include "businesslogic/vtx/hw/BusModule.h"
#include "lgb/code/Code.h"
#include "tarvel/time/Timestamp.h"
#include "unit/hw/amps/AmpCurrents.h"
#include "unit/hw/amps/AmpHelper.h"
#include "unit/limits/old/ILimitsOld.h"

namespace businesslogic::vtx {

class AmpOld;
class ISystemUnitSettings;
class IUnit;

/// The unit's periodic limit check of the old module generation. LimitsOld
/// creates it when the business object initialises it and forwards the
/// unit's RF and interlock notifications and the check requests to it.
///
/// The old-generation amplifiers that exist at construction hand it their
/// drain and gate currents and temperatures (it installs a listener of each
/// kind in every one); each Trigger runs one round while the unit's RF is
/// on: the ACB's own values always, then, 100 ms after the start or the
/// last reset, the unit's new-generation checker for an F or FG unit, else
/// the checks of the CDE amplifiers' values. A violation counts when it
/// repeats: the first two in a row go to the service logbook, the third is
/// reported with its code, and a failed round sets the unit's error while
/// the temperature-and-current check is active and the interlock closed.
///
/// Threads: the listeners run on the threads that deliver the values, the
/// rounds on the caller of Trigger, the notifications on theirs. The
/// measured values sit behind one mutex: a listener holds it only to store,
/// a round copies them under it and checks the copy, MeasuredTemps copies
/// under it. A running flag keeps rounds from overlapping (a request during
/// a round is dropped and reported as out of sync); the round's own state
/// (records, counters) is held by the round and by the resets under their
/// own mutex, so a reset waits for a running round. The round calls the
/// unit (logbook, SetError) and the ACB inputs; those must not call back
/// into ChangedToRfOn or ChangedToCheckActive on the same thread.
///
/// The amplifiers must outlive the checker (the unit hardware outlives
/// the unit's limits): Unregister, run by the destructor at the latest,
/// clears the listeners it installed and waits for one still running, so a
/// value delivered later never reaches a destroyed checker.
class LimitsCheckerOld
{
public:
    /// Writes a service entry.
    using ServiceLogFunction = std::function<void(lgb::code::ServiceCode const&, std::string const&)>;
    using AmpType = tarvel::vop::vtx::enums::AmpType;
    using PreAmpTemperature = tarvel::vop::vtx::structs::cde::PreAmpTemperature;
    using MainAmpTemperature = tarvel::vop::vtx::structs::cde::MainAmpTemperature;
    using MainAmpTransistors = tarvel::vop::vtx::structs::cde::MainAmpTransistors;

    /// No round within this time after construction and after each reset.
    static constexpr std::chrono::milliseconds window{100};
    /// The lower current limits count this long after the last unmute.
    static constexpr std::chrono::milliseconds unmuteTime{3000};
    /// Until then the pre-driver maximum is raised by this, mA.
    static constexpr unsigned preDriverMaxRaise = 200;
    /// A gate current outside this range, mA, counts; below its lower end
    /// the gate is too low (the CTOOR explanation of an over-current).
    static constexpr double gateMin = -5.0;
    static constexpr double gateMax = 5.0;

    /// Takes the unit's old-generation limits, logs "LimitsCheckerOld <n>
    /// amps" with the number of the unit's old-generation amplifiers and
    /// installs the five listeners in each. `unit`, `settings` and the
    /// amplifiers must outlive the checker.
    LimitsCheckerOld(IUnit& unit, ISystemUnitSettings const& settings);
    /// Unregister.
    ~LimitsCheckerOld();

    LimitsCheckerOld(LimitsCheckerOld const&) = delete;
    LimitsCheckerOld& operator=(LimitsCheckerOld const&) = delete;

    /// Clears the five listeners of every amplifier it installed them in
    /// and waits for a listener call still running; no value reaches the
    /// checker afterwards. Once; later calls do nothing. A checker that
    /// replaces this one must install its listeners only after this.
    void Unregister();

    /// One check request: a round unless one runs (then "out of sync", and
    /// the next request only reports "in sync"). An exception of the round
    /// is logged at error level (once a minute) and ends the round only.
    void Trigger();
    /// The unit's RF became on: ResetValues.
    void ChangedToRfOn();
    /// The temperature-and-current check was switched on: ResetValues.
    void ChangedToCheckActive();
    /// The interlock counts as closed (RF on in progress).
    void ResetInterlock();
    /// An interlock opened: nothing reaches the logbooks and the unit error
    /// is not set until ResetInterlock.
    void SetInterlockOpen();
    bool InterlockClosed() const;
    /// A copy of the last measured temperatures, made under the values'
    /// mutex.
    ILimitsOld::ModuleTemperatures MeasuredTemps() const;

    /// False while the unit reports mute ready; else whether unmuteTime has
    /// passed since the unit's last unmute.
    bool unmuteCompleted() const;
    /// The settings' TempAndCurrentChkActive.
    bool IsTempAndCurrentCheckActive() const;
    /// The unit's error is not its own.
    bool UnitOk() const;
    /// Always true.
    bool IsAmpUsed(hw::BusModule const& module) const;
    bool IsPdUsed(hw::BusModule const& module) const;
    /// An amplifier found at construction whose role is pre or main.
    bool IsToCheckAverage(hw::BusModule const& module) const;
    /// The unit's old-generation amplifiers now, in address order.
    std::vector<AmpOld*> GetAmpsUsed() const;
    /// The type of the amplifier found at `module` at construction;
    /// undefined when there was none.
    AmpType GetType(hw::BusModule const& module) const;

    /// Counts a check's failures in a row in `counter`, which the caller
    /// keeps; a limit is reported only when its violation persists.
    /// - ok: a counter of 2 or less goes back to 0, a higher one stays (a
    ///   reported violation stays latched until the owner resets it);
    ///   answers false.
    /// - not ok: the counter grows by one and " counter=<n>" is appended to
    ///   `text`. At 1 and 2 the text is written as a service entry (EService
    ///   when `error`, else WService) through `serviceLog`, when
    ///   `logService` is set and the function is not empty. Above 3 it is
    ///   only logged: at debug level always and, when `error`, at error
    ///   level once a minute for all checks together.
    /// Answers true exactly when the counter has just become 3: the caller
    /// then writes its logbook code. Exceptions of `serviceLog` pass. No
    /// lock: the caller serialises the use of one counter; the minute gate
    /// is thread-safe.
    static bool Check(bool ok, unsigned& counter, std::string& text, bool error, bool logService,
                      ServiceLogFunction const& serviceLog);
    /// Check writing through LogService.
    bool Check(bool ok, unsigned& counter, std::string& text, bool error, bool logService) const;

    // The amplifiers' listeners: store the value (mA, degrees Celsius).
    void NextCurrDrain(hw::BusModule const& module, amp::Currents channel, int milliAmpere);
    void NextCurrGate(hw::BusModule const& module, amp::Currents channel, double milliAmpere);
    /// tempPre as TEMP_PRE.
    void NextTempsPre(hw::BusModule const& module, PreAmpTemperature const& value);
    /// bl0, bl1, bl01, lbr as BL0, BL1, BL01, LBR.
    void NextTempsMain(hw::BusModule const& module, MainAmpTemperature const& value);
    /// The two drivers' temperatures (drvs 0 and 1) as DRV1 and DRV2.
    void NextTrans(hw::BusModule const& module, MainAmpTransistors const& value);

    /// While the interlock is closed: the unit's entry of `code` with
    /// {"bus","module","service": text}.
    void Log(lgb::code::Code const& code, hw::BusModule const& module, std::string const& text) const;
    /// Nothing while the ACB's error state is active; E15 in place of
    /// `code` while the ACB reports the RF-inhibit exception; then Log.
    void LogError(hw::BusModule const& module, lgb::code::Code const& code, std::string const& text) const;
    /// While the interlock is closed: the unit's service entry.
    void LogService(lgb::code::ServiceCode const& code, std::string const& text) const;
    /// The code of a channel's current: too low 204 (pre-driver), 63
    /// (driver), 6 (transistor), a warning when `warning`, else an error;
    /// too high E205, E62, E83.
    static lgb::code::Code LogId(amp::Currents channel, bool low, bool warning);

private:
    struct Link;
    /// The measured values, as the listeners store them.
    struct Values
    {
        std::map<hw::BusModule, std::map<amp::Currents, int>> drain;
        std::map<hw::BusModule, std::map<amp::Currents, double>> gate;
        ILimitsOld::ModuleTemperatures temperatures;
    };
    template <typename T>
    using ByChannel = std::map<hw::BusModule, std::map<T, unsigned>>;

    void _register();
    void _resetValues();
    void _doChecks();
    void _setError() const;
    Values _snapshot() const;

    void _checkPdVolt();
    void _checkCurrGate(Values const& values);
    void _checkAmpVolt(std::vector<AmpOld*> const& amps);
    bool _checkCurr(Values const& values, bool unmuted);
    bool _checkCurr(hw::BusModule const& module, amp::Currents channel, int milliAmpere, bool unmuted);
    bool _handleCurrTooHigh(hw::BusModule const& module, amp::Currents channel, bool tooHigh, bool pastThird,
                            std::string const& text);
    bool _manageHighCurrent(hw::BusModule const& module, amp::Currents channel);
    bool _handleCurrTooLow(hw::BusModule const& module, amp::Currents channel, bool tooLow, std::string const& text);
    bool _checkTemp(Values const& values);
    /// Whether a module of `type` has limits for the kind of check named by
    /// `operation`; when not, the owner's "no limits" line passes once a
    /// minute per operation and type.
    bool _hasLimits(char const* operation, AmpType type);
    std::string _idStr(hw::BusModule const& module) const;

    ILimitsOld& m_limitsOld;
    IUnit& m_unit;
    ISystemUnitSettings const& m_settings;
    // The start of the window; reset from the notifications' threads, read
    // by the rounds (an atomic moment).
    tarvel::time::Timestamp m_windowStart;
    // Set by the round running; exchanged by each Trigger.
    std::atomic<bool> m_running{false};
    // Set by a dropped request, cleared by the next one.
    std::atomic<bool> m_outOfSync{false};
    // Written by the unit's RF notifications and the ACB inputs, read by
    // the rounds.
    std::atomic<bool> m_interlockClosed{true};

    // The amplifiers found at construction and their types; fixed from the
    // constructor on.
    std::vector<AmpOld*> m_amps;
    std::map<hw::BusModule, AmpType> m_types;
    // Shared with the listeners: a call finds the checker through it while
    // Unregister has not run.
    std::shared_ptr<Link> m_link;
    std::once_flag m_unregistered;

    // Guards m_values.
    mutable std::mutex m_valuesMutex;
    Values m_values;

    // Guards the round's state below: held by a round and by the resets.
    std::mutex m_roundMutex;
    AmpCurrents m_currents;
    ByChannel<amp::Currents> m_currCounters;
    ByChannel<amp::Temperatures> m_tempCounters;
    std::map<amp::Voltages, lgb::code::Code> const m_voltageCodes;
    std::set<hw::BusModule> m_gateWarned;
    std::map<std::pair<hw::BusModule, amp::Currents>, unsigned> m_gateCounters;
    std::map<std::pair<amp::Voltages, hw::BusModule>, unsigned> m_voltCounters;
    // The "no limits" lines by operation and type.
    std::map<std::pair<std::string, AmpType>, MinuteLimiter> m_noLimitsGates;
};

} // namespace businesslogic::vtx

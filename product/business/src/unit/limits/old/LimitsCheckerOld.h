#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include "lgb/code/Code.h"
#include "unit/limits/old/ILimitsOld.h"

namespace businesslogic::vtx {

class ISystemUnitSettings;
class IUnit;

/// The unit's periodic limit check of the old module generation. LimitsOld
/// creates it when the business object initialises it and forwards the
/// unit's RF and interlock notifications and the check requests to it.
///
/// Threads: any; the interlock flag is atomic, the measured values are
/// guarded by their mutex.
class LimitsCheckerOld
{
public:
    /// Writes a service entry.
    using ServiceLogFunction = std::function<void(lgb::code::ServiceCode const&, std::string const&)>;

    /// `unit` and `settings` must outlive the checker.
    LimitsCheckerOld(IUnit& unit, ISystemUnitSettings const& settings);
    ~LimitsCheckerOld();

    LimitsCheckerOld(LimitsCheckerOld const&) = delete;
    LimitsCheckerOld& operator=(LimitsCheckerOld const&) = delete;

    /// One check request.
    void Trigger();
    /// The unit's RF became on: the check starts anew.
    void ChangedToRfOn();
    /// The temperature-and-current check was switched on: the check starts
    /// anew.
    void ChangedToCheckActive();
    /// The interlock counts as closed (RF on in progress).
    void ResetInterlock();
    /// An interlock opened.
    void SetInterlockOpen();
    bool InterlockClosed() const;
    /// A copy of the last measured temperatures.
    ILimitsOld::ModuleTemperatures MeasuredTemps() const;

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

private:
    void _resetValues();

    IUnit& m_unit;
    ISystemUnitSettings const& m_settings;
    // Written by the unit's RF notifications and the ACB inputs, read by
    // the rounds.
    std::atomic<bool> m_interlockClosed{true};
    // Guards the measured values.
    mutable std::mutex m_valuesMutex;
    ILimitsOld::ModuleTemperatures m_temperatures;
};

} // namespace businesslogic::vtx

#pragma once

#include <functional>
#include <string>

#include "lgb/code/Code.h"

namespace businesslogic::vtx {

/// The unit's periodic limit check of the old module generation.
class LimitsCheckerOld
{
public:
    /// Writes a service entry.
    using ServiceLogFunction = std::function<void(lgb::code::ServiceCode const&, std::string const&)>;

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
};

} // namespace businesslogic::vtx

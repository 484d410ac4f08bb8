#pragma once

// Stands in for the business process's binding of an old-generation
// amplifier module: every command of the module (the twenty output
// functions and the three callback holders) is bound to this recorder,
// which records the call and answers as scripted.

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "unit/hw/old/IAmpOld.h"

namespace businesslogic::vtx::test {

/// Records each command as "<command>(<value>)", the command named as its
/// setter without "SetFunc" ("AttCtrl(42)", "RfOff(true)",
/// "BiasCurrent({800, ..., 800})", "CalStore()", "OpState(operate)",
/// "GainSet(-3.50)", "GainInit(1.00)"); every command answers true unless
/// scripted otherwise.
///
/// Any thread. The module's functions refer to this recorder: it must
/// outlive their use (or the module's Reset).
class AmpOldRecorder
{
public:
    /// Binds every command of `amp`.
    explicit AmpOldRecorder(IAmpOld& amp);

    AmpOldRecorder(AmpOldRecorder const&) = delete;
    AmpOldRecorder& operator=(AmpOldRecorder const&) = delete;

    /// What `command` ("PkReset", "CalDetBias", "OpState", ...) answers
    /// from now on.
    void answer(std::string const& command, bool answer);
    /// Called with each detector bias after it is recorded and before
    /// CalDetBias answers: a test feeds the peak reading for that bias
    /// here.
    void onCalDetBias(std::function<void(unsigned long long)> hook);

    std::vector<std::string> calls() const;
    void clear();

private:
    bool record(std::string const& command, std::string const& value);

    // Guards m_calls, m_answers and m_calDetBiasHook.
    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
    std::map<std::string, bool> m_answers;
    std::function<void(unsigned long long)> m_calDetBiasHook;
};

} // namespace businesslogic::vtx::test

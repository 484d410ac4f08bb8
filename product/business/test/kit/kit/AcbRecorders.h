#pragma once

// Recorders around the unit's ACB views: the hardware functions of the ACB
// outputs and the system master that the ACB inputs act on.

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "unit/hw/IAcbOut.h"
#include "unit/hw/IAcbSystemMaster.h"
#include "unit/limits/old/LimitsOld.h"

namespace businesslogic::vtx::test {

/// Hardware functions for an IAcbOut: bind() sets every one of them to a
/// function that records "<function>(<value>)", the function named as its
/// setter without "SetFunc" ("RfInhibit(true)", "PotiPs0(895)",
/// "Shutdown(8000)"), and answers what setAnswer says (true at start).
/// Any thread; must outlive the bound output object's use of the functions.
class RecordingAcbOutFunctions
{
public:
    RecordingAcbOutFunctions() = default;
    RecordingAcbOutFunctions(RecordingAcbOutFunctions const&) = delete;
    RecordingAcbOutFunctions& operator=(RecordingAcbOutFunctions const&) = delete;

    void bind(IAcbOut& out);
    void setAnswer(bool answer) { m_answer = answer; }

    /// Adds a call of the test's own (a sleep, a marker) to the record.
    void record(std::string call);
    /// The record, oldest first.
    std::vector<std::string> calls() const;
    void clear();

private:
    IAcbOut::BoolFunction boolFunction(char const* name);
    IAcbOut::ValueFunction valueFunction(char const* name);

    std::atomic<bool> m_answer{true};
    // Guards m_calls.
    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

/// A system master that records each call but IsRfOn as
/// "<operation>(<arguments>)": "RfOnMutex(false)", "SetInterlockOpen()",
/// "LgbDeviceLocal(I127, {"interlockMode":"automatic"})",
/// "LgbSystemService(I, SlotMuteEnableCont true)". SetRfOn and RfOnMutex
/// set the RF state that IsRfOn answers. Any thread.
class RecordingAcbSystemMaster : public IAcbSystemMaster
{
public:
    /// The system's RF state; off at start.
    std::atomic<bool> rfOn{false};
    /// Whether lookup() answers this object (true) or null.
    std::atomic<bool> leading{true};

    /// A look-up for the ACB inputs that answers this object while it
    /// leads; the object must outlive its users.
    AcbSystemMasterLookup lookup();

    std::vector<std::string> calls() const;
    void clearCalls();

    bool IsRfOn() const override { return rfOn; }
    void SetRfOn(bool on) override;
    void RfOnMutex(bool on) override;
    void SetInterlockOpen() override;
    void ActivateMuteReadyByHw(bool on) const override;
    void LgbDeviceLocal(lgb::code::Code const& code, std::string const& text) const override;
    void LgbSystemService(lgb::code::ServiceCode const& code, std::string const& text) const override;

private:
    void _record(std::string call) const;

    // Guards m_calls.
    mutable std::mutex m_mutex;
    mutable std::vector<std::string> m_calls;
};

/// The old-generation limits, counting the marks the ACB inputs and the
/// settings set before passing them on. Any thread.
class RecordingLimitsOld : public LimitsOld
{
public:
    void ChangedToCheckActive() const override
    {
        ++changedToCheckActive;
        LimitsOld::ChangedToCheckActive();
    }
    void SetInterlockOpen() const override
    {
        ++setInterlockOpen;
        LimitsOld::SetInterlockOpen();
    }

    mutable std::atomic<unsigned> changedToCheckActive{0};
    mutable std::atomic<unsigned> setInterlockOpen{0};
};

} // namespace businesslogic::vtx::test

/*
 * Test doubles that write the calls they receive as text, such as a name with its argument in
 * brackets, into a mutex-guarded list that a test reads back as a copy. One recorder installs its
 * functions into an IAcbOut through bind(), and they all return the same m_answer. The other is
 * itself an IAcbSystemMaster and is handed out through lookup(), which yields it only while
 * leading is true. The installed functions and the lookup hold a plain this pointer, so a recorder
 * must stay alive and in place for as long as they can be called.
 */
#include "kit/AcbRecorders.h"

#include <utility>

#include "businesslogic/vtx/StringUtils.h"

namespace businesslogic::vtx::test {

void RecordingAcbOutFunctions::bind(IAcbOut& out)
{
    // The recorded name is the setter's name without SetFunc, and tests compare against exactly
    // that text, so a new output should keep the pattern. The setter's parameter decides between
    // boolFunction() and valueFunction().
    out.SetFuncRfInhibit(boolFunction("RfInhibit"));
    out.SetFuncBoardResetPl(boolFunction("BoardResetPl"));
    out.SetFuncPotiRst(boolFunction("PotiRst"));
    out.SetFuncFanOnOff(boolFunction("FanOnOff"));
    out.SetFuncFanPwmOn(boolFunction("FanPwmOn"));
    out.SetFuncGlobalExceptionReset(boolFunction("GlobalExceptionReset"));
    out.SetFuncCntrMute0Moduleport0(boolFunction("CntrMute0Moduleport0"));
    out.SetFuncCntrMute0Moduleport1(boolFunction("CntrMute0Moduleport1"));
    out.SetFuncCntrMute0Moduleport2(boolFunction("CntrMute0Moduleport2"));
    out.SetFuncCntrMute0Moduleport3(boolFunction("CntrMute0Moduleport3"));
    out.SetFuncCntrMute1Moduleport0(boolFunction("CntrMute1Moduleport0"));
    out.SetFuncCntrMute1Moduleport1(boolFunction("CntrMute1Moduleport1"));
    out.SetFuncCntrMute1Moduleport2(boolFunction("CntrMute1Moduleport2"));
    out.SetFuncCntrMute1Moduleport3(boolFunction("CntrMute1Moduleport3"));
    out.SetFuncMuteMode(boolFunction("MuteMode"));
    out.SetFuncModuleport0AmplOn(boolFunction("Moduleport0AmplOn"));
    out.SetFuncModuleport1AmplOn(boolFunction("Moduleport1AmplOn"));
    out.SetFuncModuleport2AmplOn(boolFunction("Moduleport2AmplOn"));
    out.SetFuncModuleport3AmplOn(boolFunction("Moduleport3AmplOn"));
    out.SetFuncAlarmCont1(boolFunction("AlarmCont1"));
    out.SetFuncAlarmCont2(boolFunction("AlarmCont2"));
    out.SetFuncSystemError(boolFunction("SystemError"));
    out.SetFuncCntrInterlGr0Confirm(boolFunction("CntrInterlGr0Confirm"));
    out.SetFuncCntrInterlGr1Confirm(boolFunction("CntrInterlGr1Confirm"));
    out.SetFuncOutputAux5(boolFunction("OutputAux5"));
    out.SetFuncOutputAux6(boolFunction("OutputAux6"));
    out.SetFuncPotiPs0(valueFunction("PotiPs0"));
    out.SetFuncPotiPs1(valueFunction("PotiPs1"));
    out.SetFuncPotiFan(valueFunction("PotiFan"));
    out.SetFuncPotiEepPs0(valueFunction("PotiEepPs0"));
    out.SetFuncPotiEepPs1(valueFunction("PotiEepPs1"));
    out.SetFuncAutomaticStandby(boolFunction("AutomaticStandby"));
    out.SetFuncShutdown(valueFunction("Shutdown"));
}

IAcbOut::BoolFunction RecordingAcbOutFunctions::boolFunction(char const* name)
{
    // Only the name pointer is captured, not a copy of the characters. That works because bind()
    // passes string literals, which live as long as the program.
    return [this, name](bool value) {
        record(createStr(name, "(", value, ")"));
        // The answer is read when the function is called, not when it is bound, so a test can
        // change it afterwards without binding again.
        return m_answer.load();
    };
}

IAcbOut::ValueFunction RecordingAcbOutFunctions::valueFunction(char const* name)
{
    return [this, name](unsigned long long value) {
        record(createStr(name, "(", value, ")"));
        return m_answer.load();
    };
}

void RecordingAcbOutFunctions::record(std::string call)
{
    std::lock_guard lock(m_mutex);
    m_calls.push_back(std::move(call));
}

std::vector<std::string> RecordingAcbOutFunctions::calls() const
{
    // The returned copy is made before the lock is released, so a call arriving meanwhile cannot
    // disturb it.
    std::lock_guard lock(m_mutex);
    return m_calls;
}

void RecordingAcbOutFunctions::clear()
{
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

AcbSystemMasterLookup RecordingAcbSystemMaster::lookup()
{
    // leading is checked at each lookup, so a test can take the master away and give it back while
    // the code under test runs. The business argument plays no part, and the returned pointer does
    // not pass ownership.
    return [this](IBusiness&) -> IAcbSystemMaster* { return leading ? this : nullptr; };
}

std::vector<std::string> RecordingAcbSystemMaster::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

void RecordingAcbSystemMaster::clearCalls()
{
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

// Const because const interface methods such as ActivateMuteReadyByHw() record too, which requires
// m_calls and m_mutex to be mutable.
void RecordingAcbSystemMaster::_record(std::string call) const
{
    std::lock_guard lock(m_mutex);
    m_calls.push_back(std::move(call));
}

void RecordingAcbSystemMaster::SetRfOn(bool on)
{
    // The call is listed before rfOn changes, so another thread may see the entry while rfOn still
    // has its old value.
    _record(createStr("SetRfOn(", on, ")"));
    rfOn = on;
}

void RecordingAcbSystemMaster::RfOnMutex(bool on)
{
    // Sets the same rfOn as SetRfOn(), so only the recorded text shows which of the two was used.
    _record(createStr("RfOnMutex(", on, ")"));
    rfOn = on;
}

void RecordingAcbSystemMaster::SetInterlockOpen()
{
    _record("SetInterlockOpen()");
}

void RecordingAcbSystemMaster::ActivateMuteReadyByHw(bool on) const
{
    _record(createStr("ActivateMuteReadyByHw(", on, ")"));
}

void RecordingAcbSystemMaster::LgbDeviceLocal(lgb::code::Code const& code, std::string const& text) const
{
    _record(createStr("LgbDeviceLocal(", code, ", ", text, ")"));
}

void RecordingAcbSystemMaster::LgbSystemService(lgb::code::ServiceCode const& code, std::string const& text) const
{
    _record(createStr("LgbSystemService(", code, ", ", text, ")"));
}

} // namespace businesslogic::vtx::test

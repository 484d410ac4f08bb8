/*
 * Settings for tests that write each setter call as text, such as "TurnOff()", into one list
 * guarded by a mutex. Some setters also keep their value in a member, from which the text getters
 * answer, and others leave nothing but the entry. The unit is fetched from the business object,
 * which is held by reference and has to outlive the settings.
 */
#include "kit/TestSettings.h"

#include <utility>

#include "IBusiness.h"
#include "TarvelVop/detail/Enumeration.h"
#include "businesslogic/vtx/StringUtils.h"

namespace businesslogic::vtx::test {

namespace {

using tarvel::vop::vtx::enums::InterlockMode;

std::string flag(bool on)
{
    return on ? "true" : "false";
}

template <typename E>
std::string name(E value)
{
    // A value without a text becomes an empty string, so a call with it is recorded with empty
    // parentheses, for example "ModeInterlock1()".
    return std::string(tarvel::vop::detail::enumText(value).value_or(std::string_view{}));
}

std::string modeStr(InterlockMode mode)
{
    return textAndSupplement("", name(mode));
}

} // namespace

TestSettings::TestSettings(IBusiness& business) : m_business(business) {}

std::vector<std::string> TestSettings::calls() const
{
    // The copy is made under the lock, so the caller can walk through it while other threads go on
    // recording.
    std::lock_guard lock(m_mutex);
    return m_calls;
}

void TestSettings::clearCalls()
{
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

void TestSettings::_record(std::string call)
{
    // Takes the mutex itself, so a setter must not hold it when it calls this function.
    std::lock_guard lock(m_mutex);
    m_calls.push_back(std::move(call));
}

void TestSettings::AutomaticStandby(bool on)
{
    // The value is stored first, so the entry appears in the list only after the member has
    // changed.
    automaticStandby = on;
    _record("AutomaticStandby(" + flag(on) + ")");
}

void TestSettings::FanCtrlAndChkActive(bool on)
{
    fanCtrlAndChkActive = on;
    _record("FanCtrlAndChkActive(" + flag(on) + ")");
}

void TestSettings::FanCtrlMode1(bool on)
{
    fanCtrlMode1 = on;
    _record("FanCtrlMode1(" + flag(on) + ")");
}

std::string TestSettings::FanCtrlModeStr() const
{
    // Read once, so that the flag and the mode text belong to the same value even if the setting
    // changes in between. True gives "Mode 1" and false gives "Mode 2".
    bool const mode1 = fanCtrlMode1;
    return textAndSupplement(flag(mode1), mode1 ? "Mode 1" : "Mode 2");
}

IUnit& TestSettings::GetUnit() const
{
    return m_business.GetUnit();
}

void TestSettings::InpSigChkActive(bool on)
{
    // Leaves only the entry in the list; the value is not kept in a member.
    _record("InpSigChkActive(" + flag(on) + ")");
}

void TestSettings::ModeInterlock1(InterlockMode mode)
{
    // Here the entry is made before the member changes, the reverse of the order in setters such
    // as AutomaticStandby().
    _record("ModeInterlock1(" + name(mode) + ")");
    modeInterlock1 = mode;
}

std::string TestSettings::ModeInterlock1Str() const
{
    return modeStr(modeInterlock1.value());
}

void TestSettings::ModeInterlock2(InterlockMode mode)
{
    _record("ModeInterlock2(" + name(mode) + ")");
    modeInterlock2 = mode;
}

std::string TestSettings::ModeInterlock2Str() const
{
    return modeStr(modeInterlock2.value());
}

void TestSettings::PowerLossLimitActive(bool on)
{
    _record("PowerLossLimitActive(" + flag(on) + ")");
}

void TestSettings::psOnInStandby(bool on)
{
    psOnInStandbyValue = on;
    _record("psOnInStandby(" + flag(on) + ")");
}

void TestSettings::Restart()
{
    _record("Restart()");
}

void TestSettings::RfOnOffStopInCaseOfError(bool on)
{
    rfOnOffStopInCaseOfError = on;
    _record("RfOnOffStopInCaseOfError(" + flag(on) + ")");
}

void TestSettings::SelfTestAtStart(bool on)
{
    _record("SelfTestAtStart(" + flag(on) + ")");
}

void TestSettings::SetAutomaticRfOn(tarvel::vop::vtx::enums::AutomaticRfOn mode)
{
    _record("SetAutomaticRfOn(" + name(mode) + ")");
    automaticRfOn = mode;
}

void TestSettings::SetModeInterlock1(InterlockMode mode)
{
    // Changes the same member as ModeInterlock1(). Only the recorded name differs, which lets a
    // test tell which of the two was called.
    _record("SetModeInterlock1(" + name(mode) + ")");
    modeInterlock1 = mode;
}

void TestSettings::SetModeInterlock2(InterlockMode mode)
{
    _record("SetModeInterlock2(" + name(mode) + ")");
    modeInterlock2 = mode;
}

void TestSettings::TempAndCurrentChkActive(bool on)
{
    tempAndCurrentChkActive = on;
    _record("TempAndCurrentChkActive(" + flag(on) + ")");
}

void TestSettings::TurnOff()
{
    _record("TurnOff()");
}

} // namespace businesslogic::vtx::test

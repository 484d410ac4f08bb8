/*
 * Fills the function slots of an IAmpOld with lambdas that log each command as text and return the
 * answer a test has chosen for it. They all go through record(), which appends to the list and
 * looks up the answer under one lock. CalDetBias can also run a hook, so that a test can react in
 * the middle of a calibration. The lambdas keep a this pointer, so the recorder must outlive any
 * use of the amp's functions.
 */
#include "kit/AmpOldRecorder.h"

#include "businesslogic/vtx/StringUtils.h"
#include "helper/Texts.h"

namespace businesslogic::vtx::test {

namespace {

std::string number(unsigned long long value)
{
    return std::to_string(value);
}

std::string flag(bool value)
{
    return value ? "true" : "false";
}

} // namespace

AmpOldRecorder::AmpOldRecorder(IAmpOld& amp)
{
    // The inner lambda copies this and the command pointer, so it stays usable after these two
    // local factories end with the constructor.
    auto const switchFunction = [this](char const* command) {
        return [this, command](bool value) { return record(command, flag(value)); };
    };
    auto const numberFunction = [this](char const* command) {
        return [this, command](unsigned long long value) { return record(command, number(value)); };
    };

    // The whole set becomes one entry: currents 1, 2 and 3 are logged as BiasCurrent({1, 2, 3}).
    amp.SetFuncBiasCurrent([this](IAmpOld::BiasCurrents const& currents) {
        std::vector<std::string> values;
        for (unsigned long long current : currents) {
            values.push_back(number(current));
        }
        return record("BiasCurrent", "{" + String::Join(values, ", ") + "}");
    });
    amp.SetFuncEnableSplitter(switchFunction("EnableSplitter"));
    amp.SetFuncPkReset(switchFunction("PkReset"));
    amp.SetFuncRfOff(switchFunction("RfOff"));
    amp.SetFuncVdd0Off(switchFunction("Vdd0Off"));
    amp.SetFuncVdd1Off(switchFunction("Vdd1Off"));
    amp.SetFuncOnOffM6V(switchFunction("OnOffM6V"));
    amp.SetFuncOnOffP6V(switchFunction("OnOffP6V"));
    amp.SetFuncAttCtrl(numberFunction("AttCtrl"));
    amp.SetFuncThrPwrIn(numberFunction("ThrPwrIn"));
    amp.SetFuncThrPwrLim(numberFunction("ThrPwrLim"));
    amp.SetFuncPotiThrCntrl(numberFunction("PotiThrCntrl"));
    amp.SetFuncPotiCurrDrain(numberFunction("PotiCurrDrain"));
    amp.SetFuncPotiCurrGate(numberFunction("PotiCurrGate"));
    amp.SetFuncPotiVoltPreDrv(numberFunction("PotiVoltPreDrv"));
    amp.SetFuncPotiEepCurrDrain(numberFunction("PotiEepCurrDrain"));
    amp.SetFuncPotiEepThrCntrl(numberFunction("PotiEepThrCntrl"));
    amp.SetFuncPotiEepVoltPreDrv(numberFunction("PotiEepVoltPreDrv"));
    amp.SetFuncCalDetBias([this](unsigned long long bias) {
        // The answer is fixed before the hook runs, so a hook that calls answer() for CalDetBias
        // affects only the next call.
        bool const answer = record("CalDetBias", number(bias));
        std::function<void(unsigned long long)> hook;
        {
            // The hook is copied under the lock but run after its release, because it may call
            // calls(), answer() or onCalDetBias(), which take the same mutex.
            std::lock_guard lock(m_mutex);
            hook = m_calDetBiasHook;
        }
        if (hook) {
            hook(bias);
        }
        return answer;
    });
    amp.SetFuncCalStore([this] { return record("CalStore", ""); });

    // These three commands are set through a func_ member instead of a SetFunc method, but
    // answer() works for them by name in the same way.
    amp.OpState().func_ = [this](IAmpOld::OpStateAmpOut const& state) {
        return record("OpState", fixedText<IAmpOld::OpStateAmpOut, 3>(state));
    };
    amp.GainSet().func_ = [this](double const& gain) {
        return record("GainSet", toStringFixed<double, 2, true>(gain));
    };
    amp.GainInit().func_ = [this](double const& gain) {
        return record("GainInit", toStringFixed<double, 2, true>(gain));
    };
}

void AmpOldRecorder::answer(std::string const& command, bool answer)
{
    // The key is the bare command name, such as RfOff, without value or brackets. A later answer
    // replaces the earlier one.
    std::lock_guard lock(m_mutex);
    m_answers[command] = answer;
}

void AmpOldRecorder::onCalDetBias(std::function<void(unsigned long long)> hook)
{
    std::lock_guard lock(m_mutex);
    m_calDetBiasHook = std::move(hook);
}

std::vector<std::string> AmpOldRecorder::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

void AmpOldRecorder::clear()
{
    // Only the list is emptied; the chosen answers and the hook stay in force.
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

bool AmpOldRecorder::record(std::string const& command, std::string const& value)
{
    std::lock_guard lock(m_mutex);
    m_calls.push_back(command + "(" + value + ")");
    // The lookup ignores the value, so an answer holds for all arguments of a command. A command
    // without an entry succeeds, and a refused one has already been logged.
    auto const found = m_answers.find(command);
    return found == m_answers.end() || found->second;
}

} // namespace businesslogic::vtx::test

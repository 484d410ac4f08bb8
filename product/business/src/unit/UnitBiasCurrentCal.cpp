/*
 * Calibrates the bias current of all main amplifiers in a collection and reports the transistors
 * that failed. The supply phases only forward to the view, while execute works without it. execute
 * runs _calibrate, which passes each amplifier's result to handleErrors for the entries of that
 * module. A calibration that throws takes the same failure path as one with failed transistors.
 */
#include "unit/UnitBiasCurrentCal.h"

#include <optional>
#include <sstream>
#include <utility>

#include "BusinessLog.h"
#include "businesslogic/vtx/StringUtils.h"
#include "helper/LgbIfInterlock.h"
#include "lgb/code/Codes.h"
#include "unit/RfInhibitGuard.h"
#include "unit/hw/amps/IAmpMain.h"
#include "unit/hw/amps/IAmps.h"

namespace businesslogic::vtx {

using tarvel::vop::vtx::enums::AmpType;
using tarvel::vop::vtx::enums::StateRfOperate;

UnitBiasCurrentCal::UnitBiasCurrentCal(std::unique_ptr<IRfOperateBiasCurrentCal> view, IAmps& amps,
                                       UnitBiasCurrCalCallbacks const& callbacks)
    : UnitBiasCurrCalBase(0), m_view(std::move(view)), m_amps(amps), m_callbacks(callbacks)
{
}

UnitBiasCurrentCal::~UnitBiasCurrentCal() = default;

bool UnitBiasCurrentCal::preparePowerSupplies(BusPotiValues const& values)
{
    return guarded("preparePowerSupplies", [&] { return m_view->onStep1(values); });
}

bool UnitBiasCurrentCal::prepareMainAmps()
{
    return guarded("prepareMainAmps", [this] { return m_view->onStep2(); });
}

bool UnitBiasCurrentCal::finishMainAmps()
{
    return guarded("finishMainAmps", [this] { return m_view->offStep1(); });
}

bool UnitBiasCurrentCal::finishPowerSupplies()
{
    // Step 3 runs also when step 2 failed or threw: the supplies must go off.
    bool const step2 = guarded("finishPowerSupplies", [this] { return m_view->offStep2(); });
    bool const step3 = guarded("finishPowerSupplies", [this] { return m_view->offStep3(); });
    // Both steps have already run, so the short circuit skips none of them: false from step 2 and
    // true from step 3 give false.
    return step2 && step3;
}

bool UnitBiasCurrentCal::execute()
{
    // Declared first so that it ends last: the inhibit is set again after
    // the failure entries, also when the calibration threw.
    std::optional<RfInhibitGuard> guard;
    bool const ok = guarded("execute", [&] {
        operateStateToSet() = StateRfOperate::biasCurrCal;
        // Without an FG amplifier the optional stays empty and the inhibit callback is not called
        // at all.
        if (needsRfInhibt(m_amps.getMains())) {
            guard.emplace([this](bool inhibit) { m_callbacks.rfInhibit(inhibit); });
        }
        return _calibrate();
    });
    KX_BL_LOG(info, "calibration finished with result " << okNotOkStr(ok));
    if (!ok) {
        // The reaction has a guard of its own, because a callback that throws here must not leave
        // the phase. Its result is not needed, as ok is already false.
        guarded("execute", [this] {
            m_callbacks.logbookWrite(lgb::Entry(lgb::code::E100()));
            m_callbacks.errorState();
            return true;
        });
    }
    return ok;
}

bool UnitBiasCurrentCal::_calibrate()
{
    // Goes from true to false and never back, so a later good amplifier cannot hide an earlier
    // failure. An empty collection gives true, and a null entry is logged without counting as a
    // failure.
    bool ok = true;
    for (IAmpMain* amp : m_amps.getMains()) {
        if (amp == nullptr) {
            KX_BL_LOG(error, "execute bias current cal got nullptr for main amp!");
            continue;
        }
        KX_BL_LOG(info, "calibrate amp " << amp->addr());
        // An empty set means that the amplifier passed. An exception from the calibration ends the
        // loop, so the amplifiers after it are not calibrated, and guarded in execute makes the
        // result false.
        if (!handleErrors(m_callbacks, amp->biasCurrentCalibration(), *amp)) {
            ok = false;
        }
    }
    return ok;
}

bool needsRfInhibt(std::vector<IAmpMain*> const& mains)
{
    static std::set<AmpType> const typesNeedingInhibit{AmpType::mainAmpFG};
    for (IAmpMain const* amp : mains) {
        if (amp != nullptr && typesNeedingInhibit.contains(amp->type())) {
            return true;
        }
    }
    return false;
}

template <class Module>
bool handleErrors(UnitBiasCurrCalCallbacks const& callbacks, std::set<unsigned int> const& failed,
                  Module const& module)
{
    if (failed.empty()) {
        return true;
    }
    std::ostringstream transistors;
    // Empty before the first number only: the set {2, 5} becomes "2, 5", ascending because
    // std::set is ordered.
    char const* separator = "";
    for (unsigned int const transistor : failed) {
        transistors << separator << transistor;
        separator = ", ";
    }
    KX_BL_LOG(error, "handleErrors bias current cal error for amp " << module.addr() << " transistors: {"
                                                                   << transistors.str() << "}");
    // One entry for the module comes before the entries for its transistors, so two failed
    // transistors give three logbook writes.
    callbacks.logbookWrite(lgb::Entry(lgb::code::E77(), helper::ToParam(module.addr())));
    for (unsigned int const transistor : failed) {
        std::ostringstream text;
        text << "failed bias current cal for transistor " << transistor << " on " << module.type() << '.'
             << module.addr();
        callbacks.logbookWrite(lgb::Entry(lgb::code::EService(), text.str()));
    }
    return false;
}

// The template's body is visible in this source only, so callers elsewhere link against this
// instantiation. Another module type needs its own line here.
template bool handleErrors<IAmpMain>(UnitBiasCurrCalCallbacks const&, std::set<unsigned int> const&,
                                     IAmpMain const&);

} // namespace businesslogic::vtx

/*
 * Forwards each calibration phase to a function that has to be set beforehand. The phases without
 * arguments share _call, while preparePowerSupplies adapts its function to the setter type that
 * Exec takes. Both paths work on a copy of the function and end with false when a std::exception
 * arrives.
 */
#include "unit/UnitBiasCurrCalReq.h"

#include <exception>
#include <string>
#include <utility>

#include "BusinessLog.h"
#include "helper/Out.h"

namespace businesslogic::vtx {

UnitBiasCurrCalReq::UnitBiasCurrCalReq(unsigned unitIndex) : UnitBiasCurrCalBase(unitIndex) {}

UnitBiasCurrCalReq::~UnitBiasCurrCalReq() = default;

void UnitBiasCurrCalReq::Execute(Phase function)
{
    m_execute = std::move(function);
}

void UnitBiasCurrCalReq::PrepareMainAmps(Phase function)
{
    m_prepareMainAmps = std::move(function);
}

void UnitBiasCurrCalReq::FinishMainAmps(Phase function)
{
    m_finishMainAmps = std::move(function);
}

void UnitBiasCurrCalReq::FinishPowerSupplies(Phase function)
{
    m_finishPowerSupplies = std::move(function);
}

void UnitBiasCurrCalReq::PreparePowerSupplies(PreparePowerSuppliesPhase function)
{
    m_preparePowerSupplies = std::move(function);
}

bool UnitBiasCurrCalReq::execute()
{
    return _call("execute", m_execute);
}

bool UnitBiasCurrCalReq::finishMainAmps()
{
    return _call("finishMainAmps", m_finishMainAmps);
}

bool UnitBiasCurrCalReq::finishPowerSupplies()
{
    return _call("finishPowerSupplies", m_finishPowerSupplies);
}

bool UnitBiasCurrCalReq::prepareMainAmps()
{
    return _call("prepareMainAmps", m_prepareMainAmps);
}

bool UnitBiasCurrCalReq::preparePowerSupplies(BusPotiValues const& values)
{
    char const* const phase = "preparePowerSupplies";
    // The copy keeps the call going when the function is replaced meanwhile.
    Setter<BusPotiValues> setter;
    // An empty function must leave the setter empty too. A lambda wrapped around it would count as
    // set and throw std::bad_function_call when called.
    if (PreparePowerSuppliesPhase function = m_preparePowerSupplies) {
        setter = [function = std::move(function)](BusPotiValues copy) { return function(copy); };
    }
    std::string const call = name() + ' ' + phase;
    try {
        return Exec<BusPotiValues>(call, setter, values, [](BusPotiValues const&) { return std::string(); }, false);
    } catch (std::exception const& e) {
        // Exec catches the platform's exceptions only; a remote call may
        // fail with any other, which must not leave the calibration.
        KX_BL_LOG(error, "Exec " << call << ": " << e.what());
    }
    return false;
}

bool UnitBiasCurrCalReq::_call(char const* phase, Phase const& function) const
{
    // The parameter refers to the member itself, so a function replaced during the call would
    // otherwise be destroyed while it runs.
    Phase const copy = function;
    // For unit index 1 and the phase execute this gives "unitBiasCurrCal unit.1 execute", the name
    // used in the error line.
    std::string const call = name() + ' ' + phase;
    try {
        return ExecV(call, copy);
    } catch (std::exception const& e) {
        KX_BL_LOG(error, "ExecV " << call << ": " << e.what());
    }
    // Reached only after a caught exception; otherwise the result of ExecV has already been
    // returned.
    return false;
}

} // namespace businesslogic::vtx

/*
 * Represents a unit that runs in another process. The constructor builds the detectors and, where
 * it belongs to this unit, the active pre-amplifier from the configuration. Probe, poti and mute
 * operations go through functions that have to be set afterwards. Until then a probe returns 0.0
 * and a poti operation false, each with an error line.
 */
#include "unit/UnitReq.h"

#include <map>
#include <stdexcept>
#include <string>
#include <utility>

#include "BusinessLog.h"
#include "UnitBusModule.h"
#include "config/Config.h"
#include "helper/Out.h"
#include "helper/Texts.h"
#include "unit/hw/AmpsOld.h"
#include "unit/hw/PdCreator.h"

namespace businesslogic::vtx {

// The parameter `type` only drives the creation of the modules. m_type starts as undefined and
// changes through setType alone, so GetType does not report the constructor's type.
UnitReq::UnitReq(unsigned index, unsigned secondNo, TypeUnit type)
    : UnitBase<IUnitReq>(index)
    , m_type(TypeUnit::undefined)
    , m_pdCallbacks{lgbIfInterlockFunctions()}
    , m_biasCurrCal(index)
    , m_rfOperate(index)
    , m_statesReq(IdStr(), States())
    , m_swPrtCfg(Name(), index, secondNo)
{
    try {
        // Only std::out_of_range is reworded; other exceptions leave the constructor unchanged.
        // The new text uses the parameter, as m_type is still undefined here.
        _createPds(type);
        _createActivePreAmp(type);
    } catch (std::out_of_range const&) {
        // The configuration's own message names no unit or type.
        std::string const typeText = fixedText<TypeUnit, 3>(type);
        throw std::out_of_range("UnitReq " + IdStr() + ": no such unit in a device of type '" + typeText + "'");
    }
}

UnitReq::~UnitReq() = default;

void UnitReq::_createPds(TypeUnit type)
{
    PdCreator const creator;
    // The configuration lists the board types a slot accepts, several for
    // one slot; a remote unit has one detector there. The first is the one
    // the collection would keep, and a second stand-in would stay without
    // a module.
    std::map<hw::BusModule, PdType> created;
    // The order of the configuration decides which type wins. The entries slot 1 type A, slot 1
    // type B and slot 2 type A create two detectors, both of type A, and log one skipped entry.
    for (auto const& [address, pdType] : Config::GetPdsOfUnit(type, Index())) {
        if (auto const first = created.find(address); first != created.end()) {
            std::string const skipped = fixedText<PdType, 3>(pdType);
            std::string const kept = fixedText<PdType, 3>(first->second);
            KX_BL_LOG(debug, "src/unit/UnitReq:UnitReq " << IdStr() << " pd" << address.dotted() << " '" << skipped
                                                         << "' skipped, '" << kept << "' created");
            continue;
        }
        created.emplace(address, pdType);
        // m_pdsHw is handed to the creator together with the address; it is the container that
        // pdsHw() later reads.
        m_pds.add(creator.createReq(m_pdsHw, address, pdType, m_pdCallbacks));
    }
}

void UnitReq::_createActivePreAmp(TypeUnit type)
{
    auto const active = Config::GetActivePreAmpOfDevice(type);
    // The configuration names at most one active pre-amplifier for the whole device, and only the
    // unit it sits in creates it. With the pre-amplifier in unit 1, the representative of unit 2
    // creates none. A device without one is no error.
    if (active && active->first.unit == Index()) {
        m_hwOld.GetAmps().CreateAmpReq(active->first, active->second);
    }
}

HwOld const& UnitReq::GetHw() const
{
    return m_hwOld;
}

HwOld& UnitReq::GetHw()
{
    return m_hwOld;
}

IPds& UnitReq::pds()
{
    return m_pds;
}

IUnitBiasCurrentCal& UnitReq::BiasCurrCal()
{
    return m_biasCurrCal;
}

UnitRfOperateBase& UnitReq::RfOperateOld()
{
    return m_rfOperate;
}

IUnitRfOperate& UnitReq::rfOperate()
{
    throw std::logic_error("not implemented atm");
}

IUnitBase::TypeUnit UnitReq::GetType() const
{
    return m_type;
}

void UnitReq::ActivateMuteReady(bool ready)
{
    VExec<bool>(IdStr() + " ActivateMuteReady", m_activateMuteReady, ready, &fixedText<bool, 3>, false);
}

// functionName serves the error line only and differs from the member's name:
// 'pdFwdProbeMvGetFunc_' in the log means m_pdFwdProbeMvGet. That line also tells the 0.0 of an
// unset function from a measured zero. An exception from the function itself passes on to the
// caller.
double UnitReq::_probe(char const* operation, char const* functionName, ProbeFunction const& function,
                       hw::BusModule const& address) const
{
    if (!function) {
        KX_BL_LOG(error, IdStr() << ' ' << operation << " FAILED - '" << functionName << "' not initialized");
        return 0.0;
    }
    return function(address);
}

// Shared by the poti operations that address a module. The result is the function's own answer, so
// false can mean an unset function or a refused value; only the first is logged here.
bool UnitReq::_poti(char const* operation, char const* functionName, PotiFunction const& function,
                    hw::BusModule const& address, unsigned value) const
{
    if (!function) {
        KX_BL_LOG(error, operation << ' ' << IdStr() << ' ' << operation << '(' << address << ", " << value
                                   << ") - FAILED, '" << functionName << "' not initialized");
        return false;
    }
    return function(address, value);
}

double UnitReq::pdFwdProbeMvGet(hw::BusModule const& address)
{
    return _probe("pdFwdProbeMvGet", "pdFwdProbeMvGetFunc_", m_pdFwdProbeMvGet, address);
}

double UnitReq::pdRflProbeMvGet(hw::BusModule const& address)
{
    return _probe("pdRflProbeMvGet", "pdRflProbeMvGetFunc_", m_pdRflProbeMvGet, address);
}

bool UnitReq::potiCurrDrain(hw::BusModule const& address, unsigned value)
{
    return _poti("potiCurrDrain", "potiCurrDrainFunc_", m_potiCurrDrain, address, value);
}

bool UnitReq::potiFwdOffset(hw::BusModule const& address, unsigned value)
{
    return _poti("potiFwdOffset", "potiFwdOffsetFunc_", m_potiFwdOffset, address, value);
}

// Addresses a bus instead of a module, so its function has another signature and cannot go through
// _poti. The check and the wording of the error line are repeated here to match.
bool UnitReq::potiPs(unsigned bus, unsigned value)
{
    if (!m_potiPs) {
        KX_BL_LOG(error, "potiPs " << IdStr() << " potiPs(" << bus << ", " << value
                                   << ") - FAILED, 'potiPsFunc_' not initialized");
        return false;
    }
    return m_potiPs(bus, value);
}

bool UnitReq::potiRflOffset(hw::BusModule const& address, unsigned value)
{
    return _poti("potiRflOffset", "potiRflOffsetFunc_", m_potiRflOffset, address, value);
}

bool UnitReq::potiThrCntrl(hw::BusModule const& address, unsigned value)
{
    return _poti("potiThrCntrl", "potiThrCntrlFunc_", m_potiThrCntrl, address, value);
}

bool UnitReq::potiVoltPreDrv(hw::BusModule const& address, unsigned value)
{
    return _poti("potiVoltPreDrv", "potiVoltPreDrvFunc_", m_potiVoltPreDrv, address, value);
}

UnitSwPrtCfgBase& UnitReq::SwPrtCfg()
{
    return m_swPrtCfg;
}

// The pointers are borrowed from m_pdsHw and must not be deleted or used after this object is
// gone. Empty entries are left out, so the result can be shorter than the reserved size.
std::vector<IPdReqHw*> UnitReq::pdsHw()
{
    std::vector<IPdReqHw*> views;
    views.reserve(m_pdsHw.size());
    for (auto const& view : m_pdsHw) {
        if (view) {
            views.push_back(view.get());
        }
    }
    return views;
}

void UnitReq::setType(TypeUnit type)
{
    // Setting the same type again leaves no log line. A real change affects the reported type
    // only: the detectors and the pre-amplifier stay those created in the constructor.
    if (type == m_type) {
        return;
    }
    std::string const from = fixedText<TypeUnit, 3>(m_type);
    std::string const to = fixedText<TypeUnit, 3>(type);
    KX_BL_LOG(info, "setType " << Name() << ": from '" << from << "' to '" << to << "'");
    m_type = type;
}

void UnitReq::setFuncActivateMuteReady(MuteReadyFunction function)
{
    m_activateMuteReady = std::move(function);
}

// Setting an empty function brings back the unset state with its error line. The probe and poti
// operations call the member itself, not a copy, so a function must not be replaced while it runs.
void UnitReq::pdFwdProbeMvGetCb(ProbeFunction function)
{
    m_pdFwdProbeMvGet = std::move(function);
}

void UnitReq::pdRflProbeMvGetCb(ProbeFunction function)
{
    m_pdRflProbeMvGet = std::move(function);
}

void UnitReq::potiCurrDrainCb(PotiFunction function)
{
    m_potiCurrDrain = std::move(function);
}

void UnitReq::potiFwdOffsetCb(PotiFunction function)
{
    m_potiFwdOffset = std::move(function);
}

// Takes a function of bus and value, unlike the other poti setters, whose functions get a module
// address.
void UnitReq::potiPsCb(PotiPsFunction function)
{
    m_potiPs = std::move(function);
}

void UnitReq::potiRflOffsetCb(PotiFunction function)
{
    m_potiRflOffset = std::move(function);
}

void UnitReq::potiThrCntrlCb(PotiFunction function)
{
    m_potiThrCntrl = std::move(function);
}

void UnitReq::potiVoltPreDrvCb(PotiFunction function)
{
    m_potiVoltPreDrv = std::move(function);
}

} // namespace businesslogic::vtx

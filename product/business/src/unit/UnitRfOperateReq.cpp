#include "unit/UnitRfOperateReq.h"

#include <exception>
#include <string>
#include <utility>

#include "BusinessLog.h"
#include "helper/Out.h"
#include "tarvel/system/Exception.h"

namespace businesslogic::vtx {

namespace {

std::string noValueText(auto const&)
{
    return {};
}

// The wrappers catch the platform's exceptions only; a remote call may also
// fail in its argument or answer decoding with any other std::exception,
// which must end the step as a failure, not leave it: the device layer
// would otherwise unwind without the unit's line. `label` is what the
// wrapper's own line of a caught exception shows before ": ", so that both
// kinds of failure read alike.
template <typename Call>
bool guarded(char const* kind, std::string const& label, Call&& call)
{
    try {
        return std::forward<Call>(call)();
    } catch (std::exception const& e) {
        KX_BL_LOG(error, kind << ' ' << label << ": " << e.what());
        return false;
    }
}

// Exec's label: the name and the (empty) value text.
std::string execLabel(std::string const& name)
{
    return name + ' ';
}

} // namespace

UnitRfOperateReq::UnitRfOperateReq(unsigned unitIndex) : UnitRfOperateBase(unitIndex) {}

UnitRfOperateReq::~UnitRfOperateReq() = default;

void UnitRfOperateReq::RfOnMainAmps(RfOnMainAmpsFunction function)
{
    m_rfOnMainAmps = std::move(function);
}

void UnitRfOperateReq::RfOnPowerSupplies(RfOnPowerSuppliesFunction function)
{
    m_rfOnPowerSupplies = std::move(function);
}

void UnitRfOperateReq::RfOnPreAmps(RfOnPreAmpsFunction function)
{
    m_rfOnPreAmps = std::move(function);
}

void UnitRfOperateReq::RfOffMainAmps(StepFunction function)
{
    m_rfOffMainAmps = std::move(function);
}

void UnitRfOperateReq::RfOffPowerSupplies(StepFunction function)
{
    m_rfOffPowerSupplies = std::move(function);
}

void UnitRfOperateReq::RfOffPreAmps(VoidStepFunction function)
{
    m_rfOffPreAmps = std::move(function);
}

std::string UnitRfOperateReq::_callName(char const* step) const
{
    return Name() + ' ' + step;
}

bool UnitRfOperateReq::RfOnMainAmps(OperatingClass operatingClass, OutputMode outputMode, AmpConfigs const& amps,
                                    PdConfigs const& pds)
{
    std::string const name = _callName("RfOnMainAmps");
    if (!m_rfOnMainAmps) {
        KX_BL_LOG(error, "RfOnMainAmps " << name << ": disconnected");
        return false;
    }
    KX_BL_LOG(info, "RfOnMainAmps " << name);
    try {
        return m_rfOnMainAmps(operatingClass, outputMode, amps, pds);
    } catch (tarvel::system::Exception const& e) {
        // The platform's exceptions carry their message outside what().
        KX_BL_LOG(error, "RfOnMainAmps " << name << ": " << tarvel::system::extractErrorMessage(e));
    } catch (std::exception const& e) {
        KX_BL_LOG(error, "RfOnMainAmps " << name << ": " << e.what());
    }
    return false;
}

bool UnitRfOperateReq::RfOnPowerSupplies(BusPotiValues const& values)
{
    std::string const name = _callName("RfOnPowerSupplies");
    Setter<BusPotiValues> setter;
    if (auto function = m_rfOnPowerSupplies) {
        setter = [function = std::move(function)](BusPotiValues v) { return function(v); };
    }
    return guarded("Exec", execLabel(name), [&] {
        return Exec<BusPotiValues>(name, setter, values, &noValueText<BusPotiValues>, false);
    });
}

bool UnitRfOperateReq::RfOnPreAmps(tarvel::vop::vtx::structs::RfOnPreAmps const& preAmps)
{
    using tarvel::vop::vtx::structs::RfOnPreAmps;
    std::string const name = _callName("RfOnPreAmps");
    Setter<RfOnPreAmps> setter;
    if (auto function = m_rfOnPreAmps) {
        setter = [function = std::move(function)](RfOnPreAmps v) { return function(v); };
    }
    return guarded("Exec", execLabel(name),
                   [&] { return Exec<RfOnPreAmps>(name, setter, preAmps, &noValueText<RfOnPreAmps>, false); });
}

bool UnitRfOperateReq::RfOffMainAmps()
{
    std::string const name = _callName("RfOffMainAmps");
    StepFunction const function = m_rfOffMainAmps;
    return guarded("ExecV", name, [&] { return ExecV(name, function); });
}

bool UnitRfOperateReq::RfOffPowerSupplies()
{
    std::string const name = _callName("RfOffPowerSupplies");
    StepFunction const function = m_rfOffPowerSupplies;
    return guarded("ExecV", name, [&] { return ExecV(name, function); });
}

bool UnitRfOperateReq::RfOffPreAmps()
{
    std::string const name = _callName("RfOffPreAmps");
    VoidStepFunction const function = m_rfOffPreAmps;
    return guarded("ExecV", name, [&] { return VExecV(name, function); });
}

} // namespace businesslogic::vtx

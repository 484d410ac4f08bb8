#include "unit/limits/old/LimitsCheckerOld.h"

#include "BusinessLog.h"
#include "lgb/code/Codes.h"

namespace businesslogic::vtx {

namespace {

// Failures 1 and 2 go to the service logbook, the third is reported.
constexpr unsigned kReportedAt = 3;

} // namespace

// TODO: the check round (ACB values, drain and gate currents, temperatures,
// supply voltages), the amplifiers' value callbacks and the counters it
// keeps are not built yet: Trigger checks nothing, the resets have nothing
// to reset and no temperature is measured.
LimitsCheckerOld::LimitsCheckerOld(IUnit& unit, ISystemUnitSettings const& settings)
    : m_unit(unit), m_settings(settings)
{
}

LimitsCheckerOld::~LimitsCheckerOld() = default;

void LimitsCheckerOld::Trigger() {}

void LimitsCheckerOld::ChangedToRfOn()
{
    _resetValues();
}

void LimitsCheckerOld::ChangedToCheckActive()
{
    _resetValues();
}

void LimitsCheckerOld::ResetInterlock()
{
    m_interlockClosed = true;
}

void LimitsCheckerOld::SetInterlockOpen()
{
    m_interlockClosed = false;
}

bool LimitsCheckerOld::InterlockClosed() const
{
    return m_interlockClosed;
}

ILimitsOld::ModuleTemperatures LimitsCheckerOld::MeasuredTemps() const
{
    std::lock_guard lock(m_valuesMutex);
    return m_temperatures;
}

void LimitsCheckerOld::_resetValues() {}

bool LimitsCheckerOld::Check(bool ok, unsigned& counter, std::string& text, bool error, bool logService,
                             ServiceLogFunction const& serviceLog)
{
    if (ok) {
        if (counter < kReportedAt) {
            counter = 0;
        }
        return false;
    }
    ++counter;
    text += " counter=" + std::to_string(counter);
    if (counter > kReportedAt) {
        if (error) {
            KX_BL_LOG_1MIN(error, "Check " << text);
        }
        KX_BL_LOG(debug, "src/unit/limits/old/LimitsCheckerOld:Check " << text);
    }
    if (counter < kReportedAt && logService && serviceLog) {
        if (error) {
            serviceLog(lgb::code::EService(), text);
        } else {
            serviceLog(lgb::code::WService(), text);
        }
    }
    return counter == kReportedAt;
}

} // namespace businesslogic::vtx

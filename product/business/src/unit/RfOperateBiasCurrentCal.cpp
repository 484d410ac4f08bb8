/*
 * Hands the power-supply and amplifier steps of a bias-current calibration straight to the unit's
 * RF operate object, so each call blocks as long as that object's step does and adds no state or
 * error handling.
 */
#include "unit/RfOperateBiasCurrentCal.h"

#include "unit/IUnitRfOperate.h"

namespace businesslogic::vtx {

RfOperateBiasCurrentCal::RfOperateBiasCurrentCal(IUnitRfOperate& rfOperate) : m_rfOperate(rfOperate) {}

RfOperateBiasCurrentCal::~RfOperateBiasCurrentCal() = default;

bool RfOperateBiasCurrentCal::onStep1(BusPotiValues const& values)
{
    return m_rfOperate.onStep1(values);
}

bool RfOperateBiasCurrentCal::onStep2()
{
    return m_rfOperate.onStep2();
}

bool RfOperateBiasCurrentCal::offStep1()
{
    return m_rfOperate.offStep1();
}

bool RfOperateBiasCurrentCal::offStep2()
{
    return m_rfOperate.offStep2();
}

bool RfOperateBiasCurrentCal::offStep3()
{
    return m_rfOperate.offStep3();
}

} // namespace businesslogic::vtx

#pragma once

#include "unit/IRfOperateBiasCurrentCal.h"

namespace businesslogic::vtx {

class IUnitRfOperate;

/// The calibration's view of the unit's RF operate object: each step is
/// the object's step of the same name (step 2 without arguments), its
/// result unchanged. Threads as the object; `rfOperate` must outlive the
/// view.
class RfOperateBiasCurrentCal : public IRfOperateBiasCurrentCal
{
public:
    explicit RfOperateBiasCurrentCal(IUnitRfOperate& rfOperate);
    ~RfOperateBiasCurrentCal() override;

    bool onStep1(BusPotiValues const& values) override;
    bool onStep2() override;
    bool offStep1() override;
    bool offStep2() override;
    bool offStep3() override;

private:
    IUnitRfOperate& m_rfOperate;
};

} // namespace businesslogic::vtx

#pragma once

#include "rfOperate/IRfOperate.h"

namespace businesslogic::vtx {

class IAcb;
class IRfOperatePabs;

/// The new generation's RF on/off sequence: each step calls the ACB's and
/// the amplifier, PAB and detector steps in a fixed order, the on steps
/// stopping at the first failure, the off steps running everything. Holds
/// no state; the parts write the log lines and entries.
///
/// Threads and exceptions as IRfOperate. Every part given to the
/// constructor must outlive the object.
class RfOperate : public IRfOperate
{
public:
    RfOperate(IAcb& acb, IRfOperatePds& pds, IRfOperatePabs& pabs, IRfOperateAmps& amps);
    ~RfOperate() override;

    bool onStep1(std::vector<BusPotiValue> const& values) override;
    bool onStep2() override;
    bool onStep2ProtectionAndCurrents(IRfOperateAmps::OnStep2Par const& amps, IRfOperatePds::OnStep2Par const& pds,
                                      bool mute) override;
    bool onStep3(std::set<hw::BusModule> const& preAmps, RfOnPreAmps const& configuration) override;
    bool offStep1() override;
    bool offStep2() override;
    bool offStep3(bool psOff) override;

private:
    IAcb& m_acb;
    IRfOperatePds& m_pds;
    IRfOperatePabs& m_pabs;
    IRfOperateAmps& m_amps;
};

} // namespace businesslogic::vtx

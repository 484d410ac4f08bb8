#pragma once

#include "rfOperate/IRfOperatePds.h"

namespace businesslogic::vtx {

class IPds;

/// The detector step over the unit's detector collection: one task per
/// entry of the parameters, run through executeAll.
///
/// Threads and exceptions as IRfOperatePds. The collection must outlive
/// the object.
class RfOperatePds : public IRfOperatePds
{
public:
    explicit RfOperatePds(IPds const& pds);
    ~RfOperatePds() override;

    bool onStep2(OnStep2Par const& parameters) override;

private:
    IPds const& m_pds;
};

} // namespace businesslogic::vtx

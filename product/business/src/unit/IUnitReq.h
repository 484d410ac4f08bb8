#pragma once

#include <functional>
#include <vector>

#include "unit/IUnitBase.h"

namespace businesslogic::vtx {

class IPdReqHw;

/// The representative of a unit of the own device that lives in another
/// process. Whatever must reach the real unit goes through functions the
/// business process sets when it binds the remote unit; until then those
/// operations log and answer 0, false or nothing. Setting a function while
/// it may be called is not guarded: bind during start-up.
class IUnitReq : public IUnitBase
{
public:
    using ProbeFunction = std::function<double(hw::BusModule const&)>;
    using PotiFunction = std::function<bool(hw::BusModule const&, unsigned)>;
    using PotiPsFunction = std::function<bool(unsigned, unsigned)>;
    using MuteReadyFunction = std::function<void(bool)>;

    /// The hardware views of the power-detector representatives, in
    /// creation order; they stay owned by the representative.
    virtual std::vector<IPdReqHw*> pdsHw() = 0;
    virtual void setType(TypeUnit type) = 0;
    virtual void setFuncActivateMuteReady(MuteReadyFunction function) = 0;
    virtual void pdFwdProbeMvGetCb(ProbeFunction function) = 0;
    virtual void pdRflProbeMvGetCb(ProbeFunction function) = 0;
    virtual void potiCurrDrainCb(PotiFunction function) = 0;
    virtual void potiFwdOffsetCb(PotiFunction function) = 0;
    virtual void potiPsCb(PotiPsFunction function) = 0;
    virtual void potiRflOffsetCb(PotiFunction function) = 0;
    virtual void potiThrCntrlCb(PotiFunction function) = 0;
    virtual void potiVoltPreDrvCb(PotiFunction function) = 0;
};

} // namespace businesslogic::vtx

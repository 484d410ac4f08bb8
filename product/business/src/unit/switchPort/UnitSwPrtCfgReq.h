#pragma once

#include <functional>

#include "unit/switchPort/UnitSwPrtCfgBase.h"

namespace businesslogic::vtx {

/// The switch-port configuration of a unit in another process, through the
/// functions that the business process's adapters install (start-up).
class UnitSwPrtCfgReq : public UnitSwPrtCfgBase
{
public:
    using GetAllFunction = std::function<std::vector<GetAllResult>()>;
    using PositionSetFunction = std::function<std::string(unsigned, unsigned)>;

    UnitSwPrtCfgReq(std::string const& name, unsigned unitNo, unsigned deviceNo);

    /// The remote unit's entries, those without device (deviceNo above 31)
    /// given this representative's device and unit; without function, or
    /// when it throws, one entry whose error message says why.
    std::vector<GetAllResult> GetAll() override;
    /// The remote unit's answer; without function "DB callback function
    /// isn't adapted". Exceptions of the function pass.
    std::string PositionSet(unsigned port, unsigned position) override;

    /// Install (replace) the functions.
    void GetAll(GetAllFunction function) { m_getAllFunction = std::move(function); }
    void PositionSet(PositionSetFunction function) { m_positionSetFunction = std::move(function); }

private:
    GetAllResult errorEntry(std::string const& message) const;

    unsigned const m_unitNo;
    unsigned const m_deviceNo;
    GetAllFunction m_getAllFunction;
    PositionSetFunction m_positionSetFunction;
};

} // namespace businesslogic::vtx

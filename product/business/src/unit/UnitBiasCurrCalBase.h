#pragma once

#include <string>

#include "unit/IUnitBiasCurrentCal.h"

namespace businesslogic::vtx {

/// What every unit calibration shares: its name and its operate-state
/// value. The phases stay for the generations and the representative.
class UnitBiasCurrCalBase : public IUnitBiasCurrentCal
{
public:
    /// Named "unitBiasCurrCal unit" and the dotted index: unitBiasCurrCal unit.1.
    explicit UnitBiasCurrCalBase(unsigned unitIndex);
    ~UnitBiasCurrCalBase() override;

    UnitBiasCurrCalBase(UnitBiasCurrCalBase const&) = delete;
    UnitBiasCurrCalBase& operator=(UnitBiasCurrCalBase const&) = delete;

    std::string const& name() const override { return m_name; }
    OperateStateValue const& operateState() const override { return m_operateState; }

protected:
    /// For the derived phases to assign the states they reach.
    OperateStateValue& operateStateToSet() { return m_operateState; }

private:
    OperateStateValue m_operateState;
    std::string const m_name;
};

} // namespace businesslogic::vtx

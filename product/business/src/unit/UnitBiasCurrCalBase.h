#pragma once

#include <functional>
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

    /// Runs `body` as the phase `phase`: its result, or false after the
    /// error line "<phase> <name> exception: <message>" when it throws a
    /// std::exception (platform exceptions included). A phase never leaves
    /// by an exception: the device must still run its finish phases.
    bool guarded(char const* phase, std::function<bool()> const& body) const;

private:
    OperateStateValue m_operateState;
    std::string const m_name;
};

} // namespace businesslogic::vtx

#pragma once

#include <memory>
#include <set>
#include <vector>

#include "unit/IRfOperateBiasCurrentCal.h"
#include "unit/UnitBiasCurrCalBase.h"
#include "unit/UnitBiasCurrCalCallbacks.h"

namespace businesslogic::vtx {

class IAmpMain;
class IAmps;

/// The bias-current calibration of the new generation, always named for
/// unit 0 (the device calibrates the new generation through unit 0). The
/// supply phases forward to the unit's RF operate view, whose steps keep
/// the unit's state and error; execute calibrates every main amplifier of
/// the collection, with the RF inhibit lifted while an FG main amplifier
/// is among them.
///
/// A phase never throws: an exception becomes false with an error line
/// (and in execute a failed calibration). The view may be empty only for
/// an object that runs execute alone (the old generation's). Threads: one
/// phase at a time; the collection, the callbacks and the view's unit must
/// outlive the object.
class UnitBiasCurrentCal : public UnitBiasCurrCalBase
{
public:
    UnitBiasCurrentCal(std::unique_ptr<IRfOperateBiasCurrentCal> view, IAmps& amps,
                       UnitBiasCurrCalCallbacks const& callbacks);
    ~UnitBiasCurrentCal() override;

    /// Emits biasCurrCal (the finish phases set the next state) and
    /// calibrates every main amplifier in slot order, also after a failed
    /// one; on failure one E100 and the unit's error state. True when no
    /// transistor failed.
    bool execute() override;
    /// RF-off step 1.
    bool finishMainAmps() override;
    /// RF-off steps 2 and 3, both always; true when both were.
    bool finishPowerSupplies() override;
    /// The main-amplifier voltages.
    bool prepareMainAmps() override;
    /// RF-on step 1.
    bool preparePowerSupplies(BusPotiValues const& values) override;

private:
    bool _calibrate();

    std::unique_ptr<IRfOperateBiasCurrentCal> const m_view;
    IAmps& m_amps;
    UnitBiasCurrCalCallbacks const& m_callbacks;
};

/// Whether the calibration must lift the RF inhibit: true when a non-null
/// module is of type mainAmpFG (the CDE modules calibrate without it).
bool needsRfInhibt(std::vector<IAmpMain*> const& mains);

/// The reaction to the failed transistors of one module: nothing and true
/// for none; else the error line with the set, E77 with the module's
/// address and one service entry per transistor through the callbacks'
/// logbook write, and false. Instantiated for IAmpMain.
template <class Module>
bool handleErrors(UnitBiasCurrCalCallbacks const& callbacks, std::set<unsigned int> const& failed,
                  Module const& module);

} // namespace businesslogic::vtx

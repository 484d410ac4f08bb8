#pragma once

#include <vector>

#include "TarvelVop/converter/vtx/enums/AmpType.h"
#include "TarvelVop/converter/vtx/enums/OpStateAmpOut.h"
#include "businesslogic/vtx/hw/amps/cde/IMainAmpCde.h"
#include "businesslogic/vtx/hw/amps/cde/IPreAmpCde.h"
#include "businesslogic/vtx/hw/amps/fg/IMainAmpFg.h"
#include "businesslogic/vtx/hw/amps/fg/IPreAmpFg.h"
#include "unit/hw/CheckRange.h"
#include "unit/hw/amps/IAmpMain.h"
#include "unit/hw/amps/IAmpPre.h"
#include "unit/hw/amps/Module.h"

namespace businesslogic::vtx {

/// The base of the amplifier modules: the board's type, its operating state
/// with the logbook codes of a failed change, and the checks of measured
/// values with the texts of their units. Instances: IAmpMainCde over
/// hw::IMainAmpCde, IAmpPreCde over hw::IPreAmpCde, IAmpMainFg over
/// hw::IMainAmpFg and IAmpPreFg over hw::IPreAmpFg.
///
/// Threads: as Module; the checks block the caller as long as their
/// time-out checker waits. Exceptions of the board, the value functions
/// and the logbook functions pass to the caller.
template <class I, class HwI>
class Amp : public Module<I, HwI>
{
public:
    using AmpType = tarvel::vop::vtx::enums::AmpType;
    using OpStateAmpOut = tarvel::vop::vtx::enums::OpStateAmpOut;
    using TimePoint = typename I::TimePoint;

    Amp(HwI& board, LgbIfInterlockFunctions const& functions);

    AmpType type() const override;

    /// Sets the board's operating state, logged as
    /// "Output <idStr>:opState 2(operate)". A failure is written to the
    /// logbook (off E10, standby E12 or, when not `isError`, W12, operate
    /// E13, bias-current calibration nothing) and answers !isError: a
    /// failure that is no error counts as passed.
    bool opState(OpStateAmpOut state, bool isError);

    /// hw::checkRepetition of the list with this module's logbook: false
    /// when an error code was written.
    bool checkRepet(std::vector<hw::ToCheckRangeRepetition> const& checks, hw::DoubleFormatter const& formatter);
    /// checkRepet with the texts "101.5'C", "24.0V" and "2500.0mA".
    bool checkTemps(std::vector<hw::ToCheckRangeRepetition> const& checks);
    bool checkVolts(std::vector<hw::ToCheckRangeRepetition> const& checks);
    bool checkCurrs(std::vector<hw::ToCheckRangeRepetition> const& checks);

    /// Each range may settle until `deadline` plus the checker's 200 ms; a
    /// range still outside then writes its code. `all`: false when a range
    /// with an error code failed. Not `all`: true when at least one range
    /// passed (so false for an empty list), every failed range written all
    /// the same.
    bool checkVoltagesByTime(TimePoint deadline, std::vector<hw::ToCheckRange> const& checks, bool all);
};

extern template class Amp<IAmpMainCde, hw::IMainAmpCde>;
extern template class Amp<IAmpPreCde, hw::IPreAmpCde>;
extern template class Amp<IAmpMainFg, hw::IMainAmpFg>;
extern template class Amp<IAmpPreFg, hw::IPreAmpFg>;

} // namespace businesslogic::vtx

#pragma once

#include <array>

#include "TarvelVop/converter/vtx/structs/cde/PdVoltage.h"
#include "businesslogic/vtx/hw/pd/IPd.h"
#include "unit/hw/PdCallbacks.h"
#include "unit/hw/amps/ToCheckTmpl.h"
#include "unit/hw/pds/Pd.h"

namespace businesslogic::vtx {

/// The module of a CDE power detector (internal or combiner): poti 1 is
/// the forward one, the probes and the temperature come from the board,
/// and four of its internal voltages are supervised (warnings only, each
/// counted in a row up to 2 before its code is written). The board and
/// the callbacks' functions must outlive it. Threads and exceptions: as
/// IPd; the board's values are read under their own locks, one copy per
/// call.
class PdCde : public Pd<hw::IPdCde>
{
public:
    PdCde(hw::IPdCde& board, PdCallbacks const& callbacks);

    /// Restarts the counting of all four voltages.
    void reset() override;
    /// The voltage table against one copy of the board's voltages: W240 to
    /// W243 ("p5vRef=5.6V ..."); true, as all codes are warnings. A missing
    /// reading counts as in range.
    bool checkVoltages() override;
    /// The board's temperature; the smallest positive normalised double
    /// (2.2250738585072014e-308) while there is none.
    double temperatureAverage() override;
    double temperatureMax() override;
    /// setPotiValues with the error / warning codes.
    bool onStep2(OutputMode mode, PotiValues const& values) override;
    bool changeOutputMode(OutputMode mode, PotiValues const& values) override;
    /// The board's potiSet of "fwdOffset" (1) / "rflOffset" (0).
    bool potiFwd(unsigned int value) override;
    bool potiRfl(unsigned int value) override;
    ProbesValue const& probes() const override;
    /// False: poti 1 is the forward one.
    bool isFwdPoti0() const override;

    using Pd::setPotiValues;

private:
    std::array<VoltToCheckRepTmpl<tarvel::vop::vtx::structs::cde::PdVoltage>, 4> m_volts;
    hw::IPdCdeIn& m_in;
};

} // namespace businesslogic::vtx

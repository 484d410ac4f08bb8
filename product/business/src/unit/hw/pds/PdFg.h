#pragma once

#include "businesslogic/vtx/hw/pd/IPd.h"
#include "unit/hw/PdCallbacks.h"
#include "unit/hw/pds/Pd.h"

namespace businesslogic::vtx {

/// The module of an FG power detector: poti 0 is the forward one, the
/// probes come from the board; nothing is supervised and no temperature is
/// reported. The board and the callbacks' functions must outlive it.
/// Threads and exceptions: as IPd.
class PdFg : public Pd<hw::IPdFg>
{
public:
    PdFg(hw::IPdFg& board, PdCallbacks const& callbacks);

    /// Nothing to re-arm.
    void reset() override;
    /// True, checks nothing.
    bool checkVoltages() override;
    /// The smallest positive normalised double (2.2250738585072014e-308):
    /// no temperature.
    double temperatureAverage() override;
    double temperatureMax() override;
    /// setPotiValues with the error / warning codes.
    bool onStep2(OutputMode mode, PotiValues const& values) override;
    bool changeOutputMode(OutputMode mode, PotiValues const& values) override;
    /// The board's potiSet of "vlPwrC" (0) / "reflPwrC" (1).
    bool potiFwd(unsigned int value) override;
    bool potiRfl(unsigned int value) override;
    ProbesValue const& probes() const override;
    /// True: poti 0 is the forward one.
    bool isFwdPoti0() const override;

    using Pd::setPotiValues;

private:
    hw::IPdFgIn& m_in;
};

} // namespace businesslogic::vtx

#pragma once

#include "unit/hw/PdCallbacks.h"
#include "unit/hw/pds/IPdReqHw.h"
#include "unit/hw/pds/Pd.h"

namespace businesslogic::vtx {

/// The module of a power detector of another unit, over its local
/// stand-in: the potentiometers are set through the stand-in's callbacks
/// (a remote call), the probes are the stand-in's. The RF steps and the
/// output-mode changes leave the potentiometers to the other unit. The
/// stand-in and the callbacks' functions must outlive it. Threads and
/// exceptions: as IPd.
class PdReq : public Pd<IPdReqHw>
{
public:
    PdReq(IPdReqHw& proxy, PdCallbacks const& callbacks);

    /// Nothing to re-arm.
    void reset() override;
    /// False, checks nothing: no caller turns this answer into a verdict
    /// (the old generation's checker ignores the detectors' answers).
    bool checkVoltages() override;
    /// The smallest positive normalised double (2.2250738585072014e-308):
    /// no temperature.
    double temperatureAverage() override;
    double temperatureMax() override;
    /// False; no potentiometer is touched.
    bool onStep2(OutputMode mode, PotiValues const& values) override;
    bool changeOutputMode(OutputMode mode, PotiValues const& values) override;
    /// The stand-in's forward / reflected callback with `value`: its
    /// answer; false after "operator() no callback function" without one.
    bool potiFwd(unsigned int value) override;
    bool potiRfl(unsigned int value) override;
    ProbesValue const& probes() const override;
    /// True.
    bool isFwdPoti0() const override;
};

} // namespace businesslogic::vtx

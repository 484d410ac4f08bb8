#pragma once

#include "TarvelVop/converter/vtx/enums/AmpType.h"
#include "TarvelVop/converter/vtx/enums/OpStateAmpOut.h"
#include "businesslogic/vtx/hw/board/IBoard.h"

namespace businesslogic::vtx::hw {

/// One amplifier module: a board with an operating state.
///
/// Threads: the business logic switches one module from one thread at a
/// time; opState() const may be read from any thread.
template <class TP, class In, class Out>
class IAmp : public IBoard<TP, In, Out, tarvel::vop::vtx::enums::AmpType>
{
public:
    using TpType = TP;
    using InType = In;
    using OutType = Out;

    /// Switches the module to `state` through the board's own state
    /// operations. False, and the state unchanged, when the command failed.
    /// Blocks while the module switches (main amplifiers: up to the
    /// transistor-report time-out; preamplifiers: the gain ramp).
    virtual bool opState(tarvel::vop::vtx::enums::OpStateAmpOut state) = 0;
    /// The state of the last successful opState; off at first.
    virtual tarvel::vop::vtx::enums::OpStateAmpOut opState() const = 0;
};

/// A preamplifier module: its gain in dB, limited to a range, remembered
/// while the module is not operating and ramped to when it operates.
template <class TP, class In, class Out>
class IPreAmp : public IAmp<TP, In, Out>
{
public:
    /// Requests `gainDb`. False (nothing stored) outside [gainMin, gainMax]
    /// as stored last (±31.75 dB until the first call of either); in
    /// operate the gain is ramped to at once (false when the ramp failed),
    /// otherwise at the next operate.
    virtual bool gain(double gainDb) = 0;
    /// Takes `gainDb` as the gain the hardware has now, sending nothing.
    virtual bool initGain(double gainDb) = 0;
    /// The limits computed from the typeplate; each call also stores its
    /// limit as the one gain() checks against.
    virtual double gainMin() const = 0;
    virtual double gainMax() const = 0;
    /// The board's 0-dB calibration value.
    virtual double gain0dB() const = 0;
    virtual bool setToOperate() = 0;
    virtual bool setToStandby() = 0;
    virtual bool setToOff() = 0;
};

} // namespace businesslogic::vtx::hw

#pragma once

#include <string>

#include "businesslogic/vtx/hw/pab/IPab.h"
#include "unit/hw/IPab.h"
#include "unit/hw/amps/Module.h"

namespace businesslogic::vtx {

/// The base of the power-supply modules over a driver board `HwI` whose
/// output part switches the relay and the drain switch: the switching with
/// its log lines and logbook entry, the step operations and init resting on
/// it, and the identity. Instance: hw::IPabLambda.
///
/// The module keeps no state of relay or drain switch: each call asks the
/// board anew. Threads and exceptions: as IPab.
template <class HwI>
class Pab : public Module<IPab, HwI>
{
public:
    Pab(HwI& board, LgbIfInterlockFunctions const& functions);

    /// Relay off, then drain switch off, both always; true when both were
    /// accepted.
    bool init() override;
    /// Nothing to re-arm.
    void reset() override;
    /// False, checks nothing: a supply measures no temperature. No caller
    /// turns this answer into a verdict (the new generation's limit checker
    /// checks amplifier modules only).
    bool checkTemperatures(ILimitsTempGet const& limits) override;
    /// True, checks nothing.
    bool checkVoltages() override;
    bool onStep1SetRelayOn() override;
    bool onStep2SetDrainSwOn() override;
    bool offStep2SetDrainSwOff() override;
    bool offStep3SetRelayOff() override;
    /// "pab_" + the module text: "pab_lambda.0.2"; "pab_.0.2" for a type
    /// outside the enumeration.
    std::string idStr() const override;

    /// One call of the board's relayOn: "relayOn pab_lambda.0.2 true" at
    /// info level when accepted; else the same line with " failed" at error
    /// level and E82 with "relayOn true". The board's answer.
    bool relayOn(bool on);
    /// As relayOn, with the word "drainSwOn".
    bool drainSwOn(bool on);

private:
    bool _switched(char const* name, bool on, bool accepted);
};

extern template class Pab<hw::IPabLambda>;

} // namespace businesslogic::vtx

#pragma once

#include <functional>

#include "TarvelVop/converter/vtx/enums/AmpType.h"
#include "UnitBusModule.h"
#include "unit/CallbackFunc.h"

namespace businesslogic::vtx {

/// Every amplifier object of the old-generation amplifier collection: the
/// unit's own old-generation modules (AmpOld) and the representatives of
/// amplifiers in another unit of the device (AmpReq). Address and type, the
/// RF attenuation that gives 0 dB gain with its listeners, and the holder of
/// the gain command.
class IAmpBase
{
public:
    /// Called with the attenuation for 0 dB gain whenever a new one arrives.
    using RfAttFunction = std::function<void(unsigned int)>;

    virtual ~IAmpBase() = default;

    /// Lives as long as the object.
    virtual UnitBusModule const& Index() const = 0;
    virtual tarvel::vop::vtx::enums::AmpType Type() const = 0;
    /// Disconnects the commands (the gain command at least); listeners and
    /// stored values stay.
    virtual void Reset() = 0;
    /// A new attenuation for 0 dB gain: stored, then handed to the listeners
    /// on the calling thread, in registration order.
    virtual void SlotRfAttFor0dBGain(unsigned int attenuation) = 0;
    virtual void AddFuncRfAttFor0dBGain(RfAttFunction function) = 0;
    /// The gain command in dB; its owner sets func_. The reference lives as
    /// long as the object.
    virtual CallbackFunc<double>& GainSet() = 0;
    /// The last attenuation for 0 dB gain; 0 before the first.
    virtual unsigned int RfAttFor0dBGain() const = 0;
};

} // namespace businesslogic::vtx

#pragma once

#include <optional>

#include "TarvelVop/converter/vtx/structs/PabGpio.h"
#include "kxsharedmemory/PvRecords.h"
#include "tarvel/system/Signals.h"

namespace businesslogic::vtx::hw {

/// The status lines of a PAB (AC OK, power good). The value is empty until
/// the first valid record and again after a record with an invalid channel.
///
/// Threads: pvGpio runs on the shared-memory receive thread; observers run
/// there too, under the value's assignment lock, so they must not send a
/// MicroBlaze command. Readers on other threads copy under the value's lock.
class IPabLambdaIn
{
public:
    using GpioValue = tarvel::system::signals::Value<std::optional<tarvel::vop::vtx::structs::PabGpio>,
                                                     tarvel::system::signals::AssignOnlyOnChange<2>>;

    virtual ~IPabLambdaIn() = default;

    /// Channel 1 is AC OK, channel 0 power good.
    virtual void pvGpio(const kxsharedmemory::gpiopv::Pab& record) = 0;
    /// Lives as long as the input part.
    virtual const GpioValue& gpio() const = 0;
};

} // namespace businesslogic::vtx::hw

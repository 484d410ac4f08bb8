#pragma once

#include <optional>

#include "TarvelVop/converter/vtx/structs/Cal.h"
#include "TarvelVop/converter/vtx/structs/PdProbes.h"
#include "TarvelVop/converter/vtx/structs/cde/PdVoltage.h"
#include "kxsharedmemory/PvRecords.h"
#include "tarvel/system/Signals.h"

namespace businesslogic::vtx::hw {

/// A CDE power detector's process values: probe voltages (mV) with their
/// powers (dBm, one decimal), supply voltages and the probe temperature.
/// A value is empty until its first valid group and again after a record
/// with an invalid channel in its group.
///
/// Threads: pvAdc and pvGpio on the shared-memory receive thread; observers
/// run there under the value's assignment lock (no MicroBlaze commands in
/// them). `cal` from any thread.
class IPdCdeIn
{
public:
    template <class T>
    using PvValue = tarvel::system::signals::Value<std::optional<T>, tarvel::system::signals::AssignOnlyOnChange<2>>;

    virtual ~IPdCdeIn() = default;

    virtual void pvAdc(const kxsharedmemory::adcpv::PdCde& record) = 0;
    /// Takes nothing from the record.
    virtual void pvGpio(const kxsharedmemory::gpiopv::PdCde& record) = 0;
    /// The values live as long as the input part.
    virtual const PvValue<tarvel::vop::vtx::structs::cde::PdVoltage>& voltages() const = 0;
    virtual const PvValue<tarvel::vop::vtx::structs::PdProbes>& probes() const = 0;
    virtual const PvValue<double>& temp() const = 0;
    /// The calibration lines of the forward and reflected probe for the
    /// next records (both zero until set: all powers 0). Signals nothing.
    virtual void cal(const tarvel::vop::vtx::structs::Cal& forward, const tarvel::vop::vtx::structs::Cal& reflected) = 0;
};

} // namespace businesslogic::vtx::hw

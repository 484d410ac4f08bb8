#pragma once

#include <optional>

#include "TarvelVop/converter/vtx/structs/CalRfIn.h"
#include "TarvelVop/converter/vtx/structs/PreAmpRfInDet.h"
#include "TarvelVop/converter/vtx/structs/cde/PreAmpGpio.h"
#include "TarvelVop/converter/vtx/structs/cde/PreAmpTemperature.h"
#include "TarvelVop/converter/vtx/structs/cde/PreAmpVoltage.h"
#include "kxsharedmemory/PvRecords.h"
#include "tarvel/system/Signals.h"

namespace businesslogic::vtx::hw {

/// The process values of a CDE preamplifier: the RF-input detector (volts,
/// and dBm through the RF-input calibration point), the temperature, twelve
/// voltages and eight status inputs. Each value is empty until the first
/// record in which all its channels are valid, and again after one in which
/// any is not.
///
/// Threads: the pv handlers run on the shared-memory receive thread, one
/// record at a time; observers run there too, under the value's assignment
/// lock: an observer must neither send a MicroBlaze command nor assign the
/// value that calls it. setRfInCalInterpolationPoint may be called from any
/// thread.
class IPreAmpCdeIn
{
public:
    template <class T>
    using PvValue = tarvel::system::signals::Value<std::optional<T>, tarvel::system::signals::AssignOnlyOnChange<2>>;

    virtual ~IPreAmpCdeIn() = default;

    /// The values live as long as the input part.
    virtual const PvValue<tarvel::vop::vtx::structs::PreAmpRfInDet>& rfInDet() const = 0;
    virtual const PvValue<tarvel::vop::vtx::structs::cde::PreAmpVoltage>& volt() const = 0;
    virtual const PvValue<tarvel::vop::vtx::structs::cde::PreAmpTemperature>& temp() const = 0;
    virtual const PvValue<tarvel::vop::vtx::structs::cde::PreAmpGpio>& gpio() const = 0;

    /// ADC record: rfInDet, temp, volt in that order.
    virtual void pvAdc(const kxsharedmemory::adcpv::PreAmpCde& record) = 0;
    virtual void pvGpio(const kxsharedmemory::gpiopv::PreAmpCde& record) = 0;
    /// The point the detector's dBm values are computed from, from the next
    /// record on (0 V at 0 dBm until set). Nothing is signalled.
    virtual void setRfInCalInterpolationPoint(const tarvel::vop::vtx::structs::CalRfIn& point) = 0;
};

} // namespace businesslogic::vtx::hw

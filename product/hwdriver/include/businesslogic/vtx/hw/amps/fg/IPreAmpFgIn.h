#pragma once

#include <optional>

#include "TarvelVop/converter/vtx/structs/PreAmpRfInDet.h"
#include "TarvelVop/converter/vtx/structs/fg/PreAmpCurrent.h"
#include "TarvelVop/converter/vtx/structs/fg/PreAmpGpio.h"
#include "TarvelVop/converter/vtx/structs/fg/PreAmpTemperature.h"
#include "TarvelVop/converter/vtx/structs/fg/PreAmpVoltage.h"
#include "kxsharedmemory/PvRecords.h"
#include "tarvel/system/Signals.h"

namespace businesslogic::vtx::hw {

/// The process values of an FG (or F) preamplifier: the RF-input detector
/// (volts, and dBm by the detector's fixed characteristic), three
/// temperatures, seventeen voltages, seven status inputs and two drain
/// currents in mA. Each value is empty until the first record in which all
/// its channels are valid, and again after one in which any is not.
///
/// Threads as IPreAmpCdeIn.
class IPreAmpFgIn
{
public:
    template <class T>
    using PvValue = tarvel::system::signals::Value<std::optional<T>, tarvel::system::signals::AssignOnlyOnChange<2>>;

    virtual ~IPreAmpFgIn() = default;

    /// The values live as long as the input part.
    virtual const PvValue<tarvel::vop::vtx::structs::PreAmpRfInDet>& rfInDet() const = 0;
    virtual const PvValue<tarvel::vop::vtx::structs::fg::PreAmpVoltage>& volt() const = 0;
    virtual const PvValue<tarvel::vop::vtx::structs::fg::PreAmpTemperature>& temp() const = 0;
    virtual const PvValue<tarvel::vop::vtx::structs::fg::PreAmpGpio>& gpio() const = 0;
    virtual const PvValue<tarvel::vop::vtx::structs::fg::PreAmpCurrent>& curr() const = 0;

    /// ADC record: temp, volt, curr, rfInDet in that order.
    virtual void pvAdc(const kxsharedmemory::adcpv::PreAmpFg& record) = 0;
    virtual void pvGpio(const kxsharedmemory::gpiopv::PreAmpFg& record) = 0;
};

} // namespace businesslogic::vtx::hw

#pragma once

#include <functional>
#include <optional>

#include "TarvelVop/converter/vtx/structs/AcbxAdc.h"
#include "TarvelVop/converter/vtx/structs/AcbxGpio.h"
#include "TarvelVop/converter/vtx/structs/AcbxRegister.h"
#include "TarvelVop/converter/vtx/structs/AcbxTemperature.h"
#include "TarvelVop/converter/vtx/structs/AcbxVoltage.h"
#include "kxsharedmemory/PvRecords.h"
#include "tarvel/system/Signals.h"

namespace businesslogic::vtx::hw {

/// The ACB's process values: each record the MicroBlaze streams becomes one
/// or more observable values. A value is empty until its first valid record
/// and again after a record with an invalid channel.
///
/// Threads: the pv handlers run on the shared-memory receive thread, one
/// record at a time; observers run there too, under the value's assignment
/// lock, so an observer must neither send a MicroBlaze command (every
/// acknowledgement would wait behind it) nor assign the value that calls
/// it. Readers on other threads copy the values under their own locks.
class IAcbIn
{
public:
    template <class T>
    using PvValue = tarvel::system::signals::Value<std::optional<T>, tarvel::system::signals::AssignOnlyOnChange<2>>;

    virtual ~IAcbIn() = default;

    /// The values live as long as the input part.
    virtual const PvValue<tarvel::vop::vtx::structs::AcbxAdc>& adc() const = 0;
    virtual const PvValue<tarvel::vop::vtx::structs::AcbxGpio>& gpio() const = 0;
    virtual const PvValue<tarvel::vop::vtx::structs::AcbxTemperature>& temperature() const = 0;
    virtual const PvValue<tarvel::vop::vtx::structs::AcbxVoltage>& voltage() const = 0;
    virtual const PvValue<tarvel::vop::vtx::structs::AcbxRegister>& reg() const = 0;

    /// ADC record: the ADC, voltage and temperature values, then the
    /// ADC-update callback.
    virtual void pvAdc(const kxsharedmemory::adcpv::Acbx& record) = 0;
    virtual void pvGpio(const kxsharedmemory::gpiopv::Acbx& record) = 0;
    virtual void pvRegister(const kxsharedmemory::registerpv::Acbx& record) = 0;

    /// Makes `callback` the function called after every ADC record (valid
    /// or not) on the receive thread; an empty function removes it. Blocks
    /// while the previous callback runs, and the old one is never called
    /// after this returned. The callback therefore must not call this
    /// function itself (it would deadlock).
    virtual void registerAdcsUpdatedCb(const std::function<void()>& callback) = 0;
};

} // namespace businesslogic::vtx::hw

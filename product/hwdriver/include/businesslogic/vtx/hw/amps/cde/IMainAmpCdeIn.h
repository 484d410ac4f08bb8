#pragma once

#include <optional>

#include "TarvelVop/converter/vtx/structs/cde/MainAmpCurrent.h"
#include "TarvelVop/converter/vtx/structs/cde/MainAmpGpio.h"
#include "TarvelVop/converter/vtx/structs/cde/MainAmpTemperature.h"
#include "TarvelVop/converter/vtx/structs/cde/MainAmpTransistors.h"
#include "TarvelVop/converter/vtx/structs/cde/MainAmpVoltage.h"
#include "kxsharedmemory/PvRecords.h"
#include "tarvel/system/Signals.h"

namespace businesslogic::vtx::hw {

/// The process values of a CDE main amplifier: currents, voltages,
/// temperatures, GPIO states and transistor values. Each value is empty
/// until the first record in which all its channels are valid, and again
/// after one in which any is not.
///
/// Threads: the pv handlers run on the shared-memory receive thread, one
/// record at a time; observers run there too, under the value's assignment
/// lock: an observer must neither send a MicroBlaze command nor assign the
/// value that calls it. Readers on other threads copy under the value's
/// lock.
class IMainAmpCdeIn
{
public:
    template <class T>
    using PvValue = tarvel::system::signals::Value<std::optional<T>, tarvel::system::signals::AssignOnlyOnChange<2>>;

    virtual ~IMainAmpCdeIn() = default;

    /// The values live as long as the input part.
    virtual const PvValue<tarvel::vop::vtx::structs::cde::MainAmpCurrent>& curr() const = 0;
    virtual const PvValue<tarvel::vop::vtx::structs::cde::MainAmpVoltage>& volt() const = 0;
    virtual const PvValue<tarvel::vop::vtx::structs::cde::MainAmpTemperature>& temp() const = 0;
    virtual const PvValue<tarvel::vop::vtx::structs::cde::MainAmpGpio>& gpio() const = 0;
    virtual const PvValue<tarvel::vop::vtx::structs::cde::MainAmpTransistors>& transistor() const = 0;

    /// ADC record: curr, volt, transistor, temp in that order.
    virtual void pvAdc(const kxsharedmemory::adcpv::MainAmpCde& record) = 0;
    virtual void pvGpio(const kxsharedmemory::gpiopv::MainAmpCde& record) = 0;
};

} // namespace businesslogic::vtx::hw

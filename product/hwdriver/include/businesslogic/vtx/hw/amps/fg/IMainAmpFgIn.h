/*
 * Turns the two record kinds of an FG main amplifier into observable values: pvAdc assigns four of
 * them one after another, while GPIO records arrive separately through pvGpio.
 */
#pragma once

#include <optional>

#include "TarvelVop/converter/vtx/structs/fg/MainAmpCurrent.h"
#include "TarvelVop/converter/vtx/structs/fg/MainAmpGpio.h"
#include "TarvelVop/converter/vtx/structs/fg/MainAmpTemperature.h"
#include "TarvelVop/converter/vtx/structs/fg/MainAmpTransistors.h"
#include "TarvelVop/converter/vtx/structs/fg/MainAmpVoltage.h"
#include "kxsharedmemory/PvRecords.h"
#include "tarvel/system/Signals.h"

namespace businesslogic::vtx::hw {

/// The process values of an FG main amplifier; as IMainAmpCdeIn (threads,
/// observers, empty values).
class IMainAmpFgIn
{
public:
    // The optional keeps "no valid reading" apart from a reading of zero, so a reader must test it
    // before using the content.
    template <class T>
    using PvValue = tarvel::system::signals::Value<std::optional<T>, tarvel::system::signals::AssignOnlyOnChange<2>>;

    virtual ~IMainAmpFgIn() = default;

    virtual const PvValue<tarvel::vop::vtx::structs::fg::MainAmpCurrent>& curr() const = 0;
    virtual const PvValue<tarvel::vop::vtx::structs::fg::MainAmpVoltage>& volt() const = 0;
    virtual const PvValue<tarvel::vop::vtx::structs::fg::MainAmpTemperature>& temp() const = 0;
    virtual const PvValue<tarvel::vop::vtx::structs::fg::MainAmpGpio>& gpio() const = 0;
    // Assigned last from an ADC record, so an observer here finds curr, volt and temp already
    // updated from that record; the CDE part assigns temp last instead.
    virtual const PvValue<tarvel::vop::vtx::structs::fg::MainAmpTransistors>& transistor() const = 0;

    /// ADC record: curr, volt, temp, transistor in that order.
    virtual void pvAdc(const kxsharedmemory::adcpv::MainAmpFg& record) = 0;
    virtual void pvGpio(const kxsharedmemory::gpiopv::MainAmpFg& record) = 0;
};

} // namespace businesslogic::vtx::hw

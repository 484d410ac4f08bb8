/*
 * Shared-memory records of an FG power detector go in through the pv calls and come out as
 * observable optional values, with `cal` supplying the lines for later records' probe powers.
 */
#pragma once

#include <optional>

#include "TarvelVop/converter/vtx/structs/Cal.h"
#include "TarvelVop/converter/vtx/structs/PdProbes.h"
#include "TarvelVop/converter/vtx/structs/fg/PdTemperature.h"
#include "TarvelVop/converter/vtx/structs/fg/PdVoltage.h"
#include "kxsharedmemory/PvRecords.h"
#include "tarvel/system/Signals.h"

namespace businesslogic::vtx::hw {

/// An FG power detector's process values; as IPdCdeIn.
class IPdFgIn
{
public:
    // The optional keeps "no valid reading" distinct from a reading of zero.
    template <class T>
    using PvValue = tarvel::system::signals::Value<std::optional<T>, tarvel::system::signals::AssignOnlyOnChange<2>>;

    virtual ~IPdFgIn() = default;

    virtual void pvAdc(const kxsharedmemory::adcpv::PdFg& record) = 0;
    /// Takes nothing from the record.
    virtual void pvGpio(const kxsharedmemory::gpiopv::PdFg& record) = 0;
    virtual const PvValue<tarvel::vop::vtx::structs::fg::PdVoltage>& voltages() const = 0;
    virtual const PvValue<tarvel::vop::vtx::structs::PdProbes>& probes() const = 0;
    // A structure here, unlike the CDE detector's single double, so generic visitors must treat
    // the two differently.
    virtual const PvValue<tarvel::vop::vtx::structs::fg::PdTemperature>& temp() const = 0;
    // Both parameters share one type, so swapped arguments would still compile.
    virtual void cal(const tarvel::vop::vtx::structs::Cal& forward, const tarvel::vop::vtx::structs::Cal& reflected) = 0;
};

} // namespace businesslogic::vtx::hw

#pragma once

#include <array>
#include <functional>
#include <variant>
#include <vector>

#include "TarvelVop/converter/vtx/structs/PresentPd.h"
#include "businesslogic/vtx/hw/BusModule.h"
#include "businesslogic/vtx/hw/pd/IPd.h"
#include "businesslogic/vtx/hw/pd/IPdFactory.h"
#include "kxsharedmemory/PvRecords.h"

namespace businesslogic::vtx::hw {

/// The unit's power-detector present table, [bus][module], 2 x 2.
using PresentPds = std::array<std::array<tarvel::vop::vtx::structs::PresentPd, 2>, 2>;

using PdPtr = std::variant<IPdCde*, IPdFg*>;
using PdRef = std::variant<std::reference_wrapper<IPdCde>, std::reference_wrapper<IPdFg>>;

/// The power detectors of one unit: one board per present detector, built
/// once, initialised once, found by slot address.
///
/// Threads: createInstances and init on the thread that builds the hardware
/// model, before records flow; afterwards the view never changes, so any
/// thread may read it while the receive thread hands records to the boards.
/// The boards live as long as the collection.
class IPds
{
public:
    virtual ~IPds() = default;

    /// Builds a board for every present detector, bus-major, through
    /// `factory`. True when every present detector was built; one of type
    /// undefined is logged and its present flag cleared. Call once: a
    /// second call appends a second set of boards. Exceptions of the
    /// factory pass on.
    virtual bool createInstances(const PresentPds& present, const IPdFactory& factory) = 0;
    /// The present table as built.
    virtual const PresentPds& present() const = 0;
    /// For every board in building order: reads the typeplate and, when
    /// that succeeded, initialises the output part and hands the input part
    /// the calibration (forward first).
    virtual void init() = 0;
    /// The first board at `address`; none: a null IPdCde pointer.
    virtual PdPtr get(const BusModule& address) = 0;
    /// In the order they were built.
    virtual std::vector<PdRef>& getPds() = 0;
};

/// The process-value entry points, called on the receive thread: a record
/// goes to the board of its generation at its address, or is dropped with
/// an error message at most once a minute per operation.
class IPdsInternal : public IPds
{
public:
    virtual void pvAdcCde(const kxsharedmemory::adcpv::PdCde& record) = 0;
    virtual void pvGpioCde(const kxsharedmemory::gpiopv::PdCde& record) = 0;
    virtual void pvAdcFg(const kxsharedmemory::adcpv::PdFg& record) = 0;
    virtual void pvGpioFg(const kxsharedmemory::gpiopv::PdFg& record) = 0;
};

} // namespace businesslogic::vtx::hw

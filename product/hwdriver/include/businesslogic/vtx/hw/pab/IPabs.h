#pragma once

#include <array>
#include <functional>
#include <variant>
#include <vector>

#include "TarvelVop/converter/vtx/structs/PresentPab.h"
#include "businesslogic/vtx/hw/BusModule.h"
#include "businesslogic/vtx/hw/pab/IPab.h"
#include "businesslogic/vtx/hw/pab/IPabFactory.h"
#include "kxsharedmemory/PvRecords.h"

namespace businesslogic::vtx::hw {

/// The unit's PAB present table, [bus][module], 2 x 3; discovery fills
/// module 0 of each bus only.
using PresentPabs = std::array<std::array<tarvel::vop::vtx::structs::PresentPab, 3>, 2>;

using PabPtr = std::variant<IPabLambda*, IPabI2c*>;
using PabRef = std::variant<std::reference_wrapper<IPabLambda>, std::reference_wrapper<IPabI2c>>;

/// The PAB boards of one unit: one board per present PAB, built once,
/// found by slot address.
///
/// Threads: createInstances on the thread that builds the hardware model,
/// before records flow; afterwards the view never changes, so any thread may
/// read it while the receive thread hands records to the boards. The boards
/// live as long as the collection.
class IPabs
{
public:
    virtual ~IPabs() = default;

    /// Builds a board for every present PAB, bus-major, through `factory`.
    /// True when every present PAB was built; one of a kind that is not
    /// built (undefined, rsp20005Hu) is logged and its present flag
    /// cleared. Call once: a second call appends a second set of boards.
    /// Exceptions of the factory pass on.
    virtual bool createInstances(const PresentPabs& present, const IPabFactory& factory) = 0;
    /// The first board at `address`; none: the first alternative holding
    /// nullptr.
    virtual PabPtr get(const BusModule& address) = 0;
    /// In the order they were built.
    virtual std::vector<PabRef>& getPabs() = 0;
    /// The present table as built.
    virtual const PresentPabs& present() const = 0;
    /// Nothing to do: the boards switch off when they are built.
    virtual void init() = 0;
};

/// The process-value entry point, called on the receive thread: a record
/// goes to the board at its address, or is dropped with an error message at
/// most once a minute.
class IPabsInternal : public IPabs
{
public:
    virtual void pvGpio(const kxsharedmemory::gpiopv::Pab& record) = 0;
};

} // namespace businesslogic::vtx::hw

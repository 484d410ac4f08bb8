#pragma once

#include "businesslogic/vtx/hw/BusModule.h"
#include "tarvel/system/Signals.h"

namespace businesslogic::vtx::hw {

/// One board of the unit as the business logic sees it: its typeplate
/// (`TP`), input (`In`) and output (`Out`) parts, its type and its slot.
///
/// The parts live as long as the board. Threads: the accessors may be called
/// from any thread; what the parts allow is said with each part.
template <class TP, class In, class Out, class TypeEnum>
class IBoard
{
public:
    using ErrorValue = tarvel::system::signals::Value<bool, tarvel::system::signals::AssignOnlyOnChange<2>>;

    virtual ~IBoard() = default;

    /// True when the typeplate could not be read when the board was built.
    virtual const ErrorValue& error() const = 0;
    virtual const BusModule& addr() const = 0;
    virtual TP& tp() = 0;
    virtual const TP& tp() const = 0;
    virtual In& in() = 0;
    virtual const In& in() const = 0;
    virtual Out& out() = 0;
    virtual TypeEnum type() const = 0;
    /// Whether the typeplate could be read when the board was built.
    virtual bool isInitialized() const = 0;
};

} // namespace businesslogic::vtx::hw

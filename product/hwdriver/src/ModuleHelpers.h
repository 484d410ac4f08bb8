#pragma once

// Handing a module's process-value record to its board: the record's slot
// address, and the look-up result's alternative of the record's
// generation. A record without its board is dropped with an error at most
// once a minute per operation (a faulty stream repeats it at its own rate)
// and a debug line each time.

#include <variant>

#include "HwLog.h"
#include "businesslogic/vtx/hw/BusModule.h"

namespace businesslogic::vtx::hw {

namespace detail {
void logInvalidPv(MinuteLimiter& limiter, const BusModule& address);
} // namespace detail

/// The sending module of a record: bus in header byte 2, module in byte 3.
template <typename Record>
BusModule addressOf(const Record& record)
{
    return {record.header.port, record.header.addr};
}

/// Calls `deliver` with the board of alternative `Module*` of `found`, or
/// reports the record as not deliverable: `found` holds another
/// generation's board or none.
template <typename Module, typename Variant, typename Record, typename Deliver>
void pv(const Variant& found, const Record& record, MinuteLimiter& limiter, Deliver deliver)
{
    Module* const* board = std::get_if<Module*>(&found);
    if (board != nullptr && *board != nullptr) {
        deliver(**board);
        return;
    }
    detail::logInvalidPv(limiter, addressOf(record));
}

/// The board at `address` among `view` (variants of reference wrappers) as
/// the pointer variant `Ptr`, or `none`.
template <typename Ptr, typename View>
Ptr findBoard(const View& view, const BusModule& address, Ptr none)
{
    for (const auto& entry : view) {
        const Ptr found = std::visit([](const auto& ref) -> Ptr { return &ref.get(); }, entry);
        if (std::visit([](const auto* board) { return board->addr(); }, found) == address) {
            return found;
        }
    }
    return none;
}

/// The main amplifier of alternative `Module*` in `found`, or nullptr.
template <typename Module, typename Variant>
Module* getModuleMainPtr(const Variant& found)
{
    Module* const* board = std::get_if<Module*>(&found);
    return board != nullptr ? *board : nullptr;
}

} // namespace businesslogic::vtx::hw

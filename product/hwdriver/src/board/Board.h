#pragma once

#include <memory>
#include <stdexcept>

#include "businesslogic/vtx/hw/board/IBoard.h"

namespace businesslogic::vtx::hw {

/// The parts a board is built from. Whatever the bundle still owns when it
/// goes is released output first, then input, then typeplate (members in
/// reverse order).
template <class TP, class In, class Out>
struct BoardInternals
{
    std::unique_ptr<TP> tp;
    std::unique_ptr<In> in;
    std::unique_ptr<Out> out;
};

/// A board from its three parts. `TP` must offer `bool read()`: the
/// typeplate is read once, when the board is built.
///
/// The parts are released output first, then input, then typeplate (members
/// in reverse order), so no part outlives one it may use.
template <class TP, class In, class Out, class TypeEnum>
class Board : public IBoard<TP, In, Out, TypeEnum>
{
public:
    using typename IBoard<TP, In, Out, TypeEnum>::ErrorValue;

    /// Takes over the parts (the bundle is left empty) and reads the
    /// typeplate: isInitialized() is its result, error() the negation.
    /// Throws std::runtime_error "got nullptr for at least one board
    /// internal!" when a part is missing; the parts taken over are released.
    /// Exceptions of the typeplate's read pass to the caller.
    Board(BoardInternals<TP, In, Out>&& internals, TypeEnum type, const BusModule& address)
        : m_tp(std::move(internals.tp)),
          m_in(std::move(internals.in)),
          m_out(std::move(internals.out)),
          m_type(type),
          m_address(address)
    {
        if (!m_tp || !m_in || !m_out) {
            throw std::runtime_error("got nullptr for at least one board internal!");
        }
        m_initialized = m_tp->read();
        m_error = !m_initialized;
    }

    const ErrorValue& error() const override { return m_error; }
    const BusModule& addr() const override { return m_address; }
    TP& tp() override { return *m_tp; }
    const TP& tp() const override { return *m_tp; }
    In& in() override { return *m_in; }
    const In& in() const override { return *m_in; }
    Out& out() override { return *m_out; }
    TypeEnum type() const override { return m_type; }
    bool isInitialized() const override { return m_initialized; }

private:
    std::unique_ptr<TP> m_tp;
    std::unique_ptr<In> m_in;
    std::unique_ptr<Out> m_out;
    const TypeEnum m_type;
    ErrorValue m_error{false};
    const BusModule m_address;
    bool m_initialized = false;
};

} // namespace businesslogic::vtx::hw

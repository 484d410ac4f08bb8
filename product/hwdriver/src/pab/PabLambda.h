#pragma once

#include "board/Board.h"
#include "businesslogic/vtx/hw/pab/IPab.h"

namespace businesslogic::vtx::hw {

/// A PAB board of any kind the driver builds: the kind decides only the
/// hardware code and the typeplate's defaults. Answers exactly as its board
/// member; destroying it releases output, input and typeplate, in this
/// order.
class PabLambda : public IPabLambda
{
public:
    using Internals = BoardInternals<ITypePlate, IPabLambdaIn, IPabLambdaOut>;

    /// Takes the parts over, reads the typeplate (see Board) and then runs
    /// `init`, its result not looked at: a board that could be read starts
    /// with drain switch and relay off.
    PabLambda(const BusModule& address, tarvel::vop::vtx::enums::PabType type, Internals&& internals);

    /// Switches the drain switch off and then the relay, both always; true
    /// when both were carried out. False without sending anything when the
    /// typeplate could not be read.
    bool init();

    const ErrorValue& error() const override { return m_board.error(); }
    const BusModule& addr() const override { return m_board.addr(); }
    ITypePlate& tp() override { return m_board.tp(); }
    const ITypePlate& tp() const override { return m_board.tp(); }
    IPabLambdaIn& in() override { return m_board.in(); }
    const IPabLambdaIn& in() const override { return m_board.in(); }
    IPabLambdaOut& out() override { return m_board.out(); }
    tarvel::vop::vtx::enums::PabType type() const override { return m_board.type(); }
    bool isInitialized() const override { return m_board.isInitialized(); }

private:
    Board<ITypePlate, IPabLambdaIn, IPabLambdaOut, tarvel::vop::vtx::enums::PabType> m_board;
};

} // namespace businesslogic::vtx::hw

#pragma once

#include <memory>

#include "board/Board.h"
#include "businesslogic/vtx/hw/IUBlaze.h"
#include "businesslogic/vtx/hw/acb/IAcb.h"

namespace businesslogic::vtx::hw {

/// The ACB: a board of its three parts at bus 0, module 0, of type acbx.
/// Answers exactly as its board member; destroying it releases output,
/// input and typeplate, in this order.
class Acbx : public IAcb
{
public:
    using Internals = BoardInternals<ITypePlateAcb, IAcbIn, IAcbOut>;

    /// Takes the parts over and reads the typeplate (see Board).
    explicit Acbx(Internals&& internals);

    const ErrorValue& error() const override { return m_board.error(); }
    const BusModule& addr() const override { return m_board.addr(); }
    ITypePlateAcb& tp() override { return m_board.tp(); }
    const ITypePlateAcb& tp() const override { return m_board.tp(); }
    IAcbIn& in() override { return m_board.in(); }
    const IAcbIn& in() const override { return m_board.in(); }
    IAcbOut& out() override { return m_board.out(); }
    tarvel::vop::vtx::enums::AcbType type() const override { return m_board.type(); }
    bool isInitialized() const override { return m_board.isInitialized(); }

private:
    Board<ITypePlateAcb, IAcbIn, IAcbOut, tarvel::vop::vtx::enums::AcbType> m_board;
};

} // namespace businesslogic::vtx::hw

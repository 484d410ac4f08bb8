#pragma once

// The detector boards: BasePd answers every board operation from its Board
// member; PdCde and PdFg only fix the parts and the type.

#include "board/Board.h"
#include "businesslogic/vtx/hw/pd/IPd.h"

namespace businesslogic::vtx::hw {

template <class I, class In, class Out>
class BasePd : public I
{
public:
    using Internals = BoardInternals<ITypePlatePd, In, Out>;
    using typename I::ErrorValue;

    /// Takes the parts over and reads the typeplate (see Board).
    BasePd(Internals&& internals, const BusModule& address, tarvel::vop::vtx::enums::PdType type)
        : m_board(std::move(internals), type, address)
    {
    }

    const ErrorValue& error() const override { return m_board.error(); }
    const BusModule& addr() const override { return m_board.addr(); }
    ITypePlatePd& tp() override { return m_board.tp(); }
    const ITypePlatePd& tp() const override { return m_board.tp(); }
    In& in() override { return m_board.in(); }
    const In& in() const override { return m_board.in(); }
    Out& out() override { return m_board.out(); }
    tarvel::vop::vtx::enums::PdType type() const override { return m_board.type(); }
    bool isInitialized() const override { return m_board.isInitialized(); }

private:
    Board<ITypePlatePd, In, Out, tarvel::vop::vtx::enums::PdType> m_board;
};

/// A CDE detector, internal or combiner.
class PdCde : public BasePd<IPdCde, IPdCdeIn, IPdCdeOut>
{
public:
    PdCde(Internals&& internals, const BusModule& address, tarvel::vop::vtx::enums::PdType type)
        : BasePd(std::move(internals), address, type)
    {
    }
};

/// An FG detector; its type is always fg.
class PdFg : public BasePd<IPdFg, IPdFgIn, IPdFgOut>
{
public:
    PdFg(Internals&& internals, const BusModule& address)
        : BasePd(std::move(internals), address, tarvel::vop::vtx::enums::PdType::fg)
    {
    }
};

} // namespace businesslogic::vtx::hw

#pragma once

#include <atomic>
#include <utility>

#include "TarvelVop/converter/vtx/enums/AmpType.h"
#include "TarvelVop/converter/vtx/enums/OpStateAmpOut.h"
#include "board/Board.h"

namespace businesslogic::vtx::hw {

/// The base of the four amplifier-module boards: answers the board
/// operations from its Board and keeps the operating state, which it changes
/// through the board's own state operations (`setToOff`, `setToStandby`,
/// `setToOperate`, declared by I).
///
/// I is one of the board interfaces (an IAmp). Threads as IAmp says: the
/// state is an atomic only so that readers on other threads see a whole
/// value; switching is the business logic's, one thread at a time.
template <class I>
class BaseAmp : public I
{
public:
    using TP = typename I::TpType;
    using In = typename I::InType;
    using Out = typename I::OutType;
    using Internals = BoardInternals<TP, In, Out>;
    using typename I::ErrorValue;

    /// Builds the Board (which reads the typeplate); throws what Board
    /// throws. The operating state starts off.
    BaseAmp(const BusModule& address, tarvel::vop::vtx::enums::AmpType type, Internals&& internals)
        : m_board(std::move(internals), type, address)
    {
    }

    const ErrorValue& error() const override { return m_board.error(); }
    const BusModule& addr() const override { return m_board.addr(); }
    TP& tp() override { return m_board.tp(); }
    const TP& tp() const override { return m_board.tp(); }
    In& in() override { return m_board.in(); }
    const In& in() const override { return m_board.in(); }
    Out& out() override { return m_board.out(); }
    tarvel::vop::vtx::enums::AmpType type() const override { return m_board.type(); }
    bool isInitialized() const override { return m_board.isInitialized(); }

    tarvel::vop::vtx::enums::OpStateAmpOut opState() const override { return m_opState.load(); }

    /// off, standby and operate call their state operation and store the
    /// state when it answered true; any other state (biasCurrentCal) calls
    /// nothing and is stored at once.
    bool opState(tarvel::vop::vtx::enums::OpStateAmpOut state) override
    {
        using tarvel::vop::vtx::enums::OpStateAmpOut;
        bool ok = true;
        switch (state) {
        case OpStateAmpOut::off:
            ok = this->setToOff();
            break;
        case OpStateAmpOut::standby:
            ok = this->setToStandby();
            break;
        case OpStateAmpOut::operate:
            ok = this->setToOperate();
            break;
        default:
            break;
        }
        if (ok) {
            m_opState.store(state);
        }
        return ok;
    }

private:
    std::atomic<tarvel::vop::vtx::enums::OpStateAmpOut> m_opState{tarvel::vop::vtx::enums::OpStateAmpOut::off};
    Board<TP, In, Out, tarvel::vop::vtx::enums::AmpType> m_board;
};

} // namespace businesslogic::vtx::hw

#pragma once

#include <functional>
#include <string>

#include "BusinessLog.h"
#include "businesslogic/vtx/MonotonicClock.h"
#include "businesslogic/vtx/StringUtils.h"
#include "businesslogic/vtx/hw/BusModule.h"
#include "helper/CheckRepetition.h"
#include "helper/Texts.h"
#include "helper/TimeoutChecker.h"
#include "lgb/code/Code.h"
#include "unit/hw/HwLogbook.h"

namespace businesslogic::vtx {

/// The base of every business module over a board of the driver: `I` is
/// the module kind's interface, `HwI` the driver's board interface, which
/// offers addr() and type(). Gives the board, the module's own time-out
/// checker (whose pauses are the product clock's sleep, so a test clock
/// steps them) and the module's own board logbook.
///
/// Threads: what the final class allows; nothing here keeps changing state.
/// The board is not owned and must outlive the module (the driver's
/// addr() reference lives as long as the board, and the logbook keeps it).
template <class I, class HwI>
class Module : public I
{
public:
    using RepetitionFunction = helper::CheckRepetition::LogFunction;

    Module(HwI& board, LgbIfInterlockFunctions const& functions)
        : m_board(board),
          m_timeoutChecker([](std::chrono::milliseconds const& duration) { monotonicSleep(duration); },
                           helper::TimeoutChecker::DEFAULT_ADD_TIME),
          m_logbook(board.addr(), functions)
    {
    }

    Module(Module const&) = delete;
    Module& operator=(Module const&) = delete;

    hw::BusModule const& addr() const override { return m_board.addr(); }

    /// The board type's name directly followed by the dotted slot:
    /// "mainAmpFG.0.2"; a type outside its enumeration has no name (".0.2").
    virtual std::string idStr() const
    {
        return fixedText<decltype(m_board.type()), 3>(m_board.type()) + m_board.addr().dotted();
    }

    /// The service-entry function of this module's repetition counters:
    /// writes "<idStr> <text>" with the code as a service entry of the
    /// board logbook. Refers to this module: it must not outlive it.
    RepetitionFunction repetition()
    {
        return [this](lgb::code::ServiceCode const& code, std::string const& text) {
            m_logbook.writeService(code, idStr() + " " + text);
        };
    }

protected:
    HwI& board() const { return m_board; }
    helper::TimeoutChecker const& timeoutChecker() const { return m_timeoutChecker; }
    HwLogbook& logbook() { return m_logbook; }

private:
    HwI& m_board;
    helper::TimeoutChecker m_timeoutChecker;
    HwLogbook m_logbook;
};

/// What a module that measures no temperature reports: 0.0, with the
/// warning "!IMPLEMENTED - using default value 0".
inline double notImplementedTemperature()
{
    constexpr double defaultValue = 0.0;
    KX_BL_LOG(warning, "!IMPLEMENTED - using default value " << defaultValue);
    return defaultValue;
}

} // namespace businesslogic::vtx

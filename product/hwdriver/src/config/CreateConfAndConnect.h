#pragma once

#include <memory>

#include "typeplate/BaseBoardTypeplate.h"

namespace businesslogic::vtx::hw {

/// Replaces `access` with a new `Access` over the board's EEPROM interpreter
/// and gates its setters with the board's read flag. Throws the
/// std::logic_error of BaseBoardTypeplate::interpreter when the board has no
/// EEPROM typeplate.
template <class Access>
void createConfAndConnect(std::unique_ptr<Access>& access, BaseBoardTypeplate& board)
{
    access = std::make_unique<Access>(board.interpreter());
    access->connectSetter(board.typeplateRead());
}

} // namespace businesslogic::vtx::hw

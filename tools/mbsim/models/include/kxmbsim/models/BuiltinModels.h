#pragma once

#include <memory>

#include "kxmbsim/BoardModel.h"

namespace kxmbsim {

/// Every board model: the simulator process serves boards with them, and
/// tests of the driver on a whole unit do. Each board model adds its kinds
/// here when it joins the build; a board of a kind without a model is
/// present, serves its EEPROM and fails its hardware-access commands.
std::shared_ptr<const BoardModelRegistry> builtinModels();

} // namespace kxmbsim

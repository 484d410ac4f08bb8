#include "BuiltinModels.h"

namespace kxmbsim {

std::shared_ptr<const BoardModelRegistry> builtinModels()
{
    auto registry = std::make_shared<BoardModelRegistry>();
    return registry;
}

} // namespace kxmbsim

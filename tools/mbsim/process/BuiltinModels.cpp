#include "BuiltinModels.h"

#include "kxmbsim/models/AcbModel.h"

namespace kxmbsim {

std::shared_ptr<const BoardModelRegistry> builtinModels()
{
    auto registry = std::make_shared<BoardModelRegistry>();
    models::addAcbModel(*registry);
    return registry;
}

} // namespace kxmbsim
